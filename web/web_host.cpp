// The web page's front end: the virtual PC compiled to WebAssembly, running on the page's own
// thread. The program's thread of the other front ends becomes the page's thread with
// Asyncify: at the top of each emulated frame the program's stack is unwound and the browser
// runs until its next animation frame, so one emulated frame passes per display refresh (the
// window's --rate host) and no cross-origin isolation is needed. The page (page.js) feeds keys,
// pulls the sound and asks for programs to be launched through the functions exported below.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "enlist/enlist.h"
#include "host/common/key_script.h"
#include "host/common/keys.h"
#include "host/common/typeahead.h"
#include "pc/machine.h"
#include "pc/renderer.h"
#include "pc/runtime/program_end.h"
#include "pc/sound.h"
#include "tessera/tessera.h"

namespace {

// Where the page keeps its files. Drive C: is the page's file system from its root, as it is the
// host's elsewhere: tessera starts in the gallery the page was built with, enlist in a
// directory of its own where it writes wug.app. What the user dropped is drive D:.
constexpr const char* kGalleryDirectory = "/gallery";
constexpr const char* kDropDirectory = "/drop";
constexpr const char* kEnlistDirectory = "/enlist";

// clang-format off
EM_JS(void, PagePresent, (const uint8_t* rgba), { tesseraPage.present(rgba); });
EM_JS(void, PageShot, (const char* name), { tesseraPage.shot(UTF8ToString(name)); });
EM_JS(void, PageProgramStarted, (const char* name), {
  tesseraPage.programStarted(UTF8ToString(name));
});
EM_JS(void, PageProgramEnded, (const char* name, int code), {
  tesseraPage.programEnded(UTF8ToString(name), code);
});
EM_ASYNC_JS(void, PageWaitForDisplay, (), { await tesseraPage.nextDisplayFrame(); });
EM_ASYNC_JS(void, PageWaitForLaunch, (), { await tesseraPage.launchWanted(); });
// clang-format on

struct Launch {
  std::string program;   // "tessera" or "enlist"
  std::string art;       // a gallery piece to open, or empty
  bool dropped = false;  // open what was dropped on drive D:
  std::string keys;      // a key script played as the headless host plays it
};

struct Session;
Session& TheSession();
void FeedTypeahead(pc::Machine& machine);

class WebHost : public pc::HostLink {
 public:
  explicit WebHost(std::optional<host::ScriptPlayer> script) : script_(std::move(script)) {}

  void OnFrameStart(pc::Machine& machine) override {
    FeedTypeahead(machine);
    if (script_) {
      script_->RunDue(machine, [&](const host::ScriptItem& item) {
        // The page keeps no page dumps; a shot is the canvas at this frame.
        if (item.kind == host::ScriptItem::Kind::kShot) {
          Present(machine, true);
          PageShot(item.path.c_str());
        }
        return true;
      });
    }
    Present(machine, false);
  }

  void PaceTo(pc::Machine&, pc::Dots) override {
    workMs_ = emscripten_get_now() - resumedAt_;
    PageWaitForDisplay();
    resumedAt_ = emscripten_get_now();
  }

  // The last frame's work on the page's thread: program, renderer and tick.
  double WorkMs() const { return workMs_; }

 private:
  void Present(pc::Machine& machine, bool always) {
    pc::Frame next;
    machine.Bus().Video().CaptureFrame(next);
    if (!always && haveFrame_ && next.ShowsSameAs(frame_)) return;
    frame_ = next;
    haveFrame_ = true;
    pc::RenderFrameRgba(frame_, rgba_.data());
    PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()));
  }

  std::optional<host::ScriptPlayer> script_;
  pc::Frame frame_;
  bool haveFrame_ = false;
  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(pc::kScreenPixels);
  double resumedAt_ = emscripten_get_now();
  double workMs_ = 0;
};

// What the page's thread shares with the page's event handlers, which run between frames.
struct Session {
  std::optional<Launch> pending;
  host::Typeahead typeahead;  // keys typed faster than the program reads them
  pc::Machine* machine = nullptr;
  pc::SoundSystem* sound = nullptr;
  WebHost* host = nullptr;
  int soundHz = 48000;
  std::vector<int16_t> soundBlock;
};

Session& TheSession() {
  static Session session;
  return session;
}

void FeedTypeahead(pc::Machine& machine) {
  TheSession().typeahead.Feed(machine);
}

// A key from the page; `repeat` for an auto-repeat of a key held down.
void Type(pc::Key key, bool repeat) {
  Session& session = TheSession();
  if (session.machine != nullptr) session.typeahead.Add(*session.machine, key, repeat);
}

// A piece named in the page's address: a plain name of a file in `directory` (the gallery, or
// drive D: for a piece the page fetched), so that the address cannot reach outside it.
std::optional<std::string> PieceIn(const char* directory, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return std::nullopt;
  }
  std::error_code error;
  const std::filesystem::path path = std::filesystem::path(directory) / name;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path.string();
}

void EmptyDirectory(const char* directory) {
  std::error_code error;
  std::filesystem::remove_all(directory, error);
  std::filesystem::create_directories(directory, error);
}

int RunProgram(const Launch& launch) {
  const bool tessera = launch.program != "enlist";
  pc::DosOptions dosOptions;
  dosOptions.cRoot = "/";
  dosOptions.hostCurrentDirectory = tessera ? kGalleryDirectory : kEnlistDirectory;
  if (!tessera) EmptyDirectory(kEnlistDirectory);
  pc::Machine machine(dosOptions);
  pc::Dos& dos = machine.DosServices();
  std::string arguments;
  if (tessera && launch.dropped && dos.MountDrive('D', kDropDirectory)) {
    arguments = "D:\\";
    if (auto piece = PieceIn(kDropDirectory, launch.art)) {
      arguments = dos.DosPathOfHost(*piece).value_or(arguments);
    }
  } else if (tessera) {
    if (auto piece = PieceIn(kGalleryDirectory, launch.art)) {
      arguments = dos.DosPathOfHost(*piece).value_or("");
    }
  }
  dos.SetCommandLine(tessera ? "C:\\TESSERA.EXE" : "C:\\ENLIST.EXE", arguments);

  std::optional<host::ScriptPlayer> script;
  if (!launch.keys.empty()) {
    std::vector<host::ScriptItem> items;
    std::string error;
    if (!host::ParseKeyScript(launch.keys, items, error)) {
      std::fprintf(stderr, "%s: %s\n", launch.program.c_str(), error.c_str());
      return 2;
    }
    script.emplace(std::move(items));
  }
  // A scripted run keeps the headless host's timing, the timer tick on the program's own
  // clock, so its frames are the headless host's frames; otherwise the page's sound graph
  // pulls the sound and runs the tick, as a sound device's callback does.
  Session& session = TheSession();
  std::unique_ptr<pc::SoundSystem> sound;
  if (!script) {
    sound = std::make_unique<pc::SoundSystem>(machine, session.soundHz,
                                              pc::SoundSystem::Mode::kRealTime);
  }
  WebHost webHost(std::move(script));
  machine.SetHost(&webHost);
  session.typeahead = host::Typeahead();
  session.machine = &machine;
  session.sound = sound.get();
  session.host = &webHost;
  PageProgramStarted(launch.program.c_str());
  const int code = pc::RunProgram(machine, tessera ? tessera::TesseraMain : enlist::EnlistMain);
  session.machine = nullptr;
  session.sound = nullptr;
  session.host = nullptr;
  machine.SetHost(nullptr);
  return code;
}

}  // namespace

extern "C" {

// Asks for a program; one that runs ends first, as by a closed window.
EMSCRIPTEN_KEEPALIVE void web_launch(const char* program, const char* art, int dropped,
                                     const char* keys) {
  Session& session = TheSession();
  session.pending = Launch{program, art, dropped != 0, keys};
  if (session.machine != nullptr) session.machine->RequestTerminate();
}

// A named key of the key script (Up, PgDn, Esc, F1, Ctrl+A, ...); false if there is none.
// `repeat` for an auto-repeat of a key held down.
EMSCRIPTEN_KEEPALIVE int web_key_name(const char* name, int repeat) {
  const auto key = host::KeyForName(name);
  if (!key) return 0;
  Type(*key, repeat != 0);
  return 1;
}

// Typed text, as UTF-8: each character code page 437 has.
EMSCRIPTEN_KEEPALIVE void web_key_text(const char* utf8, int repeat) {
  for (const pc::Key key : host::KeysForText(utf8)) Type(key, repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void web_break() {
  Session& session = TheSession();
  if (session.machine != nullptr) session.machine->BiosServices().RequestBreak();
}

// The page's sound rate; takes effect at the next launch.
EMSCRIPTEN_KEEPALIVE void web_set_sound_rate(int hz) {
  TheSession().soundHz = hz;
}

// Renders `frames` mono samples and gives where they are (silence while nothing plays).
EMSCRIPTEN_KEEPALIVE const int16_t* web_render_sound(int frames) {
  Session& session = TheSession();
  session.soundBlock.assign(size_t(frames), 0);
  if (session.sound != nullptr) session.sound->Render(session.soundBlock.data(), frames);
  return session.soundBlock.data();
}

EMSCRIPTEN_KEEPALIVE double web_frame_work_ms() {
  Session& session = TheSession();
  return session.host != nullptr ? session.host->WorkMs() : 0;
}

}  // extern "C"

int main() {
  Session& session = TheSession();
  std::error_code error;
  std::filesystem::create_directories(kDropDirectory, error);
  for (;;) {
    while (!session.pending) PageWaitForLaunch();
    const Launch launch = *session.pending;
    session.pending.reset();
    const int code = RunProgram(launch);
    PageProgramEnded(launch.program.c_str(), code);
  }
}
