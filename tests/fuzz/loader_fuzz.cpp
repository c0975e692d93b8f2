// libFuzzer target for the art loader. Each input becomes one file in a directory made once
// per process, and LoadArt reads it twice in a row, as the shell loads one file after another:
// the second load starts in the parser state and with the saved position the first one left.
//
// Beside the loader runs a model that reads the same bytes by the loader's rules (a piece ends
// after a blank or an "m", before a CR, at the end or after 255 bytes; form feeds are dropped;
// the loader takes the CR and one LF after a piece; nothing after the first 1Ah is read; no
// piece begins once DeepestRow has reached 255) and feeds them a byte at a time to an
// interpreter of its own, checking the interpreter's invariants after every byte. After each
// load the loader must have left what the model left, the cursor must be placed and the
// parser in one of its states, and nothing of the adapter beside the page may have changed.
// A file the loader failed to close would, after enough inputs, keep the next one from being
// opened, and the model would then disagree.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tessera/art_pieces.h"
#include "tessera/art_viewer.h"
#include "tessera/tessera.h"
#include "tests/fuzz/fuzz_checks.h"
#include "units/console.h"

namespace {

using namespace fuzz;

constexpr uint8_t kRenditionEnd = 'm';
constexpr uint8_t kArtAttr = 0x07;
constexpr int kLoadsPerInput = 2;
constexpr const char* kArtName = "ART.ANS";

// The interpreter as the program's start leaves it, for an input that does not depend on the
// ones before it.
void Restart(ansi::AnsiInterpreter& a) {
  a.CursorColumn = 0;
  a.CursorRow = 0;
  a.DeepestRow = 0;
  a.SavedColumn = 0;
  a.SavedRow = 0;
  a.ResetParser();
}

// A directory of the process's own, removed again when the process ends normally.
struct ArtDirectory {
  ArtDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/loader_fuzz.XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "temporary directory made");
    path = pattern;
    file = path + "/" + kArtName;
    Write(nullptr, 0);  // there before DOS first looks at the directory
  }
  ~ArtDirectory() {
    std::remove(file.c_str());
    rmdir(path.c_str());
  }
  ArtDirectory(const ArtDirectory&) = delete;
  ArtDirectory& operator=(const ArtDirectory&) = delete;

  void Write(const uint8_t* data, std::size_t size) const {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    Require(out != nullptr, "art file created");
    Require(size == 0 || std::fwrite(data, 1, size, out) == size, "art file written");
    Require(std::fclose(out) == 0, "art file closed");
    // DOS keeps what it saw of a directory and its files until their times change. Inputs
    // come faster than the clock that stamps files, often with the size unchanged, and
    // rewriting a file leaves its directory's times alone: so both get a time of their own.
    ++version;
    const timespec times[2] = {{version, 0}, {version, 0}};
    Require(utimensat(AT_FDCWD, file.c_str(), times, 0) == 0, "art file stamped");
    Require(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "art directory stamped");
  }

  std::string path;
  std::string file;
  mutable time_t version = 0;
};

// The loader's rules, read straight off the bytes, with an interpreter of its own.
struct Model {
  explicit Model(const pc::DosOptions& options) : machine(std::make_unique<pc::Machine>(options)) {}

  uint8_t* Page() { return machine->Bus().Video().Memory(); }

  void Load(const uint8_t* data, std::size_t size) {
    ansi::AnsiInterpreter& a = *interpreter;
    console.SetForeground(7);
    console.SetBackground(0);
    Require(console.CurrentAttr == kArtAttr, "a file starts in light grey on black");
    a.DeepestRow = 0;
    a.AnsiSetCursor(1, 1);
    const void* mark = size == 0 ? nullptr : std::memchr(data, kEof, size);
    const std::size_t end =
        mark != nullptr ? std::size_t(static_cast<const uint8_t*>(mark) - data) : size;
    std::size_t at = 0;
    while (at < end && a.DeepestRow < tessera::kRowLimit) {
      std::size_t length = 0;
      while (true) {
        const uint8_t ch = data[at++];
        if (ch != kFf) {
          Feed(ch);
          ++length;
        }
        if (length == tessera::kChunkBytes) break;
        if (ch == kBlank || ch == kRenditionEnd || at == end || data[at] == kCr) break;
      }
      if (at < end && data[at] == kCr) {
        ++at;
        if (at < end && data[at] == kLf) ++at;
        a.AnsiNextLine();
        CheckInterpreter(a);
      }
    }
  }

  void Feed(uint8_t ch) {
    ansi::AnsiInterpreter& a = *interpreter;
    const bool throughTextWriter = a.ParserState == ansi::kStateText && ch != kEsc && ch != kTab;
    const uint16_t deepestBefore = a.DeepestRow;
    a.AnsiFeed(ch);
    CheckInterpreter(a);
    Require(a.DeepestRow >= deepestBefore, "deepest row never falls");
    if (throughTextWriter) Require(a.DeepestRow >= a.CursorRow, "text writer raises the row");
  }

  // On the heap, so that a store before the page falls outside every allocation.
  std::unique_ptr<pc::Machine> machine;
  units::Console console{*machine};
  std::unique_ptr<ansi::AnsiInterpreter> interpreter =
      std::make_unique<ansi::AnsiInterpreter>(console);
};

struct Harness {
  Harness()
      : options{directory.path, directory.path},
        machine(std::make_unique<pc::Machine>(options)),
        tessera(std::make_unique<tessera::Tessera>(*machine)),
        model(options),
        adapterBefore(AdapterState(machine->Bus().Video())),
        modelAdapterBefore(AdapterState(model.machine->Bus().Video())) {
    tessera->SelectedFile = kArtName;
  }

  void Run(const uint8_t* data, std::size_t size) {
    directory.Write(data, size);
    // Bytes that DOS reads as an archive make a directory, which the loader cannot open. A DOS
    // of its own looks: the machine's may keep a listing from before the file was rewritten
    // in place, which still shows the file it was.
    pc::Dos look(options);
    pc::SearchRec rec;
    if (look.FindFirst(kArtName, pc::kAttrDirectory, rec) == pc::kDosOk &&
        (rec.attr & pc::kAttrDirectory) != 0) {
      return;
    }
    Restart(tessera->ansi);
    Restart(*model.interpreter);
    for (int load = 0; load < kLoadsPerInput; ++load) {
      tessera::ClearPage(*machine);
      tessera::ClearPage(*model.machine);
      tessera::LoadArt(*tessera);
      model.Load(data, size);

      const ansi::AnsiInterpreter& loaded = tessera->ansi;
      CheckInterpreter(loaded);
      Require(SameState(loaded, *model.interpreter), "loader and model agree");
      Require(tessera->console.CurrentAttr == model.console.CurrentAttr, "attributes agree");
      Require(std::memcmp(machine->Bus().Video().Memory(), model.Page(), pc::kTextMemoryBytes) == 0,
              "pages agree");
      Require(AdapterState(machine->Bus().Video()) == adapterBefore, "nothing beside the page");
      Require(AdapterState(model.machine->Bus().Video()) == modelAdapterBefore,
              "nothing beside the model's page");
    }
  }

  ArtDirectory directory;
  pc::DosOptions options;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<tessera::Tessera> tessera;
  Model model;
  const std::vector<uint8_t> adapterBefore;
  const std::vector<uint8_t> modelAdapterBefore;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Harness harness;
  harness.Run(data, size);
  return 0;
}
