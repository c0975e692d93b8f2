// libFuzzer target for the ANSI interpreter. Arbitrary bytes go in twice: once in the art
// loader's pieces through AnsiFeedText, once a byte at a time through AnsiFeed. After every
// byte the interpreter's invariants must hold, after every piece both must stand in the same
// state, and at the end both pages must be equal and nothing beside the page may have changed.
//
// The first byte chooses how the run starts: bit 0 set leaves the cursor where the program's
// start leaves it (0, 0) instead of placing it at (1, 1) as the loader does. A 1Ah byte ends a
// "file": the loader's reset (attribute 07h, cursor home, DeepestRow 0) follows, while the
// parser state and the saved position carry over, as they do from one file to the next.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_checks.h"
#include "units/console.h"

namespace {

using namespace fuzz;

constexpr std::size_t kPieceMax = 255;

struct Rig {
  pc::Machine machine;
  units::Console console{machine};
  std::unique_ptr<ansi::AnsiInterpreter> interpreter;
  bool columnPlaced = false;
  bool rowPlaced = false;

  uint8_t* Page() { return machine.Bus().Video().Memory(); }

  void Begin(bool placed) {
    std::memset(Page(), 0, pc::kTextMemoryBytes);
    console.CurrentAttr = 0x07;
    interpreter = std::make_unique<ansi::AnsiInterpreter>(console);
    if (placed) interpreter->AnsiSetCursor(1, 1);
    columnPlaced = false;
    rowPlaced = false;
    Track();
  }

  // The loader's start of a file.
  void NewFile() {
    console.SetForeground(7);
    console.SetBackground(0);
    interpreter->DeepestRow = 0;
    interpreter->AnsiSetCursor(1, 1);
    Track();
  }

  void Track() {
    columnPlaced = columnPlaced || interpreter->CursorColumn != 0;
    rowPlaced = rowPlaced || interpreter->CursorRow != 0;
  }

  void CheckInvariants() {
    Track();
    CheckInterpreter(*interpreter, columnPlaced, rowPlaced);
  }
};

Rig& PieceRig() {
  static Rig rig;
  return rig;
}

Rig& ByteRig() {
  static Rig rig;
  return rig;
}

// One byte into the byte-at-a-time rig, with what must hold after it.
void FeedOneByte(Rig& rig, uint8_t ch) {
  ansi::AnsiInterpreter& a = *rig.interpreter;
  const bool throughTextWriter = a.ParserState == ansi::kStateText && ch != kEsc && ch != kTab;
  const uint16_t deepestBefore = a.DeepestRow;
  a.AnsiFeed(ch);
  rig.CheckInvariants();
  Require(a.DeepestRow >= deepestBefore, "deepest row never falls");
  if (throughTextWriter && rig.rowPlaced) {
    Require(a.DeepestRow >= a.CursorRow, "text writer raises the deepest row");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool placed = (data[0] & 1) == 0;
  ++data;
  --size;

  Rig& pieces = PieceRig();
  Rig& bytes = ByteRig();
  pieces.Begin(placed);
  bytes.Begin(placed);
  const std::vector<uint8_t> adapterBefore = AdapterState(pieces.machine.Bus().Video());
  const std::vector<uint8_t> byteAdapterBefore = AdapterState(bytes.machine.Bus().Video());

  // The loader's reading: a piece ends after a blank or an "m", when a line end (CR) or the
  // end of the input comes next, or at 255 bytes; form feeds are dropped; the line end after
  // a piece is taken by the loader.
  std::string piece;
  piece.reserve(kPieceMax);
  std::size_t at = 0;
  while (at < size) {
    if (data[at] == kEof) {
      ++at;
      pieces.NewFile();
      bytes.NewFile();
      continue;
    }
    piece.clear();
    while (at < size && data[at] != kEof) {
      const uint8_t ch = data[at++];
      if (ch != kFf) piece.push_back(char(ch));
      const bool lineEnd = at == size || data[at] == kCr || data[at] == kEof;
      if (lineEnd || ch == kBlank || ch == 'm' || piece.size() == kPieceMax) break;
    }
    pieces.interpreter->AnsiFeedText(piece);
    pieces.CheckInvariants();
    for (char ch : piece) FeedOneByte(bytes, uint8_t(ch));
    if (at < size && data[at] == kCr) {
      ++at;
      if (at < size && data[at] == kLf) ++at;
      pieces.interpreter->AnsiNextLine();
      bytes.interpreter->AnsiNextLine();
      pieces.CheckInvariants();
      bytes.CheckInvariants();
    }
    Require(SameState(*pieces.interpreter, *bytes.interpreter), "pieces and bytes agree");
    Require(pieces.console.CurrentAttr == bytes.console.CurrentAttr, "attributes agree");
  }

  Require(std::memcmp(pieces.Page(), bytes.Page(), pc::kTextMemoryBytes) == 0, "pages agree");
  Require(AdapterState(pieces.machine.Bus().Video()) == adapterBefore, "nothing beside the page");
  Require(AdapterState(bytes.machine.Bus().Video()) == byteAdapterBefore,
          "nothing beside the page");
  return 0;
}
