// The window front end: SDL2 shows the 720 x 400 frame scaled by a whole factor, turns key
// events into BIOS keys and plays the sound; closing the window acts as Ctrl-Break.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/common/front_ends.h"
#include "host/common/keys.h"
#include "host/common/png_writer.h"
#include "host/common/real_time.h"
#include "host/common/screen_text.h"
#include "host/common/typeahead.h"
#include "host/window/sdl_audio.h"
#include "pc/renderer.h"

namespace host {
namespace {

// Displays between these rates show every emulated frame once when locked to their refresh.
constexpr int kLockableMinHz = 50;
constexpr int kLockableMaxHz = 75;
// A program that does not end on the break (Ctrl-Break, a closed window) is stopped after this.
constexpr auto kCloseGrace = std::chrono::seconds(2);
// The most keys one event gives: a text event's characters.
constexpr size_t kKeysInATextEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE;

std::optional<pc::Key> ExtendedKey(SDL_Keycode code) {
  switch (code) {
    case SDLK_HOME:
      return pc::Key{0, pc::kScanHome};
    case SDLK_UP:
      return pc::Key{0, pc::kScanUp};
    case SDLK_PAGEUP:
      return pc::Key{0, pc::kScanPgUp};
    case SDLK_LEFT:
      return pc::Key{0, pc::kScanLeft};
    case SDLK_RIGHT:
      return pc::Key{0, pc::kScanRight};
    case SDLK_END:
      return pc::Key{0, pc::kScanEnd};
    case SDLK_DOWN:
      return pc::Key{0, pc::kScanDown};
    case SDLK_PAGEDOWN:
      return pc::Key{0, pc::kScanPgDn};
    case SDLK_INSERT:
      return pc::Key{0, pc::kScanIns};
    case SDLK_DELETE:
      return pc::Key{0, pc::kScanDel};
    case SDLK_F11:
      return pc::Key{0, pc::kScanF11};
    case SDLK_F12:
      return pc::Key{0, pc::kScanF12};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyForCharacter(13);
    case SDLK_ESCAPE:
      return KeyForCharacter(27);
    case SDLK_BACKSPACE:
      return KeyForCharacter(8);
    case SDLK_TAB:
      return KeyForCharacter(9);
    default:
      break;
  }
  if (code >= SDLK_F1 && code <= SDLK_F10) {
    return pc::Key{0, uint8_t(pc::kScanF1 + (code - SDLK_F1))};
  }
  return std::nullopt;
}

class Window {
 public:
  Window(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program)
      : machine_(machine), options_(options), program_(program), audio_(machine) {}
  ~Window();
  bool Open();
  int Run();

 private:
  // The events SDL has. The keyboard's wait in a queue of their own, in order and without
  // bound (SDL's drops what comes beyond 65,535 events), and are taken from it only while the
  // typeahead has room for a text event's keys.
  void TakeEvents();
  static int HoldKeyboardEvent(void* window, SDL_Event* event);  // SDL's event filter
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleWheel(const SDL_MouseWheelEvent& wheel);
  // The program's name, the DOS path of the file it read last (the piece it shows) until it
  // lists a folder, and once it has ended, how to close the window.
  void UpdateTitle(bool ended);
  // After the program: its last screen stays until a key or a close. A program that cleared
  // the screen on its way out leaves the last screen it showed.
  void ShowTheEnd();
  void HandleText(const char* utf8);
  void Type(pc::Key key, bool repeat);
  void Break();  // Ctrl-Break or a closed window
  void Present();
  void SaveScreenshot();
  void ToggleFullScreen();

  pc::Machine& machine_;
  const LaunchOptions& options_;
  const ProgramInfo& program_;
  SdlAudio audio_;
  Typeahead typeahead_;
  std::mutex heldMutex_;  // the filter runs on the thread that adds an event
  std::deque<SDL_Event> held_;
  bool textIsRepeat_ = false;  // the text that follows comes from a key's auto-repeat
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<RealTimeHost> realTime_;
  pc::Frame frame_;
  std::vector<uint8_t> rgb_ = std::vector<uint8_t>(pc::kScreenBytes);
  bool haveFrame_ = false;
  bool closing_ = false;
  std::string title_;
  bool lockedToDisplay_ = false;
  bool vsync_ = false;
  std::chrono::steady_clock::duration refreshPeriod_{};
  std::chrono::steady_clock::time_point lastRefresh_{};
  // A break always ends the program; one busy where it cannot see it (a long load) is ended
  // by the host once the grace period has passed.
  std::optional<std::chrono::steady_clock::time_point> breakSentAt_;
};

Window::~Window() {
  SDL_SetEventFilter(nullptr, nullptr);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::Open() {
  // No desktop to connect to: probing SDL's drivers would only print their complaints.
  if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER"))
    return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Without a desktop SDL falls back to drivers that show nothing or take over the console;
  // those count as no display unless asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver != "x11" && driver != "wayland" && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    return false;
  }
  SDL_DisplayMode mode{};
  const bool haveMode = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  const int height = options_.aspect ? pc::kScreenWidth * 3 / 4 : pc::kScreenHeight;
  int scale = options_.scale;
  if (scale == 0) {
    scale = 1;
    if (haveMode) {
      while (pc::kScreenWidth * (scale + 1) <= mode.w * 9 / 10 &&
             height * (scale + 1) <= mode.h * 9 / 10) {
        ++scale;
      }
    }
  }
  title_ = program_.name;
  window_ = SDL_CreateWindow(
      title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pc::kScreenWidth * scale,
      height * scale,
      SDL_WINDOW_RESIZABLE | (options_.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (window_ == nullptr) return false;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  vsync_ = renderer_ != nullptr;
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return false;
  SDL_RenderSetLogicalSize(renderer_, pc::kScreenWidth, height);
  SDL_RenderSetIntegerScale(renderer_, options_.aspect ? SDL_FALSE : SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                               pc::kScreenWidth, pc::kScreenHeight);
  if (texture_ == nullptr) return false;

  // Locked to a display of 50-75 Hz, each emulated frame lasts one refresh period.
  double frameSeconds = 1.0 / pc::kFrameHz;
  const bool lockable =
      haveMode && mode.refresh_rate >= kLockableMinHz && mode.refresh_rate <= kLockableMaxHz;
  if (options_.rate == RateMode::kHost || (options_.rate == RateMode::kAuto && lockable)) {
    if (haveMode && mode.refresh_rate > 0) frameSeconds = 1.0 / mode.refresh_rate;
  }
  realTime_ = std::make_unique<RealTimeHost>(frameSeconds);
  lockedToDisplay_ = frameSeconds != 1.0 / pc::kFrameHz;
  refreshPeriod_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(frameSeconds));
  if (lockedToDisplay_) realTime_->LockToDisplay();
  SDL_SetEventFilter(HoldKeyboardEvent, this);
  SDL_StartTextInput();
  return true;
}

int Window::Run() {
  if (!options_.mute) audio_.Open();  // no sound device means silence
  realTime_->Start(machine_, program_);
  while (!realTime_->Finished()) {
    TakeEvents();
    typeahead_.Feed(machine_);
    UpdateTitle(false);
    if (breakSentAt_ && std::chrono::steady_clock::now() - *breakSentAt_ > kCloseGrace) {
      realTime_->Unlock();
      machine_.RequestTerminate();
    }
    // A new frame is drawn and presented once; a program that waits sends the same frame and
    // the window sleeps on the wait below.
    pc::Frame next;
    if (realTime_->WaitFrame(haveFrame_ ? frame_.number : ~0ull, next,
                             std::chrono::milliseconds(15))) {
      const bool changed = !haveFrame_ || !next.ShowsSameAs(frame_);
      frame_ = next;
      haveFrame_ = true;
      if (changed) Present();
      if (lockedToDisplay_) {
        // A present with vsync waited for the refresh; otherwise the clock stands in for it.
        if (!changed || !vsync_) std::this_thread::sleep_until(lastRefresh_ + refreshPeriod_);
        lastRefresh_ = std::chrono::steady_clock::now();
        realTime_->ReleaseFrame();
      }
    }
  }
  realTime_->Unlock();
  const int code = realTime_->Join();
  audio_.Close();
  // Keys the program did not take are gone with it; the end's own wait has SDL's queue.
  SDL_SetEventFilter(nullptr, nullptr);
  {
    const std::lock_guard lock(heldMutex_);
    held_.clear();
  }
  if (!closing_ && !options_.closeAtEnd) ShowTheEnd();
  // As in the terminal, the program's last screen stays for the prompt that follows.
  if (isatty(STDOUT_FILENO)) {
    pc::Frame last;
    machine_.Bus().Video().CaptureFrame(last);
    const std::string text = ScreenLeftBehind(ScreenOfFrame(last), ColourDepthOfEnvironment());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  audio_.ReportSilence(program_.name);
  return code;
}

void Window::UpdateTitle(bool ended) {
  std::string title = program_.name;
  if (ended) {
    title += " - ended - press a key to close";
  } else if (const std::string file = machine_.DosServices().FileLastRead(); !file.empty()) {
    title += " - " + file;
  }
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title_.c_str());
}

void Window::ShowTheEnd() {
  pc::Frame end;
  machine_.Bus().Video().CaptureFrame(end);
  std::vector<uint8_t> endRgb(pc::kScreenBytes);
  pc::RenderFrame(end, endRgb.data());
  const bool black = std::all_of(endRgb.begin(), endRgb.end(), [](uint8_t c) { return c == 0; });
  if (!black || !haveFrame_) {
    frame_ = end;
    haveFrame_ = true;
  }
  Present();
  UpdateTitle(true);
  while (true) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event) || event.type == SDL_QUIT) return;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      Present();
    } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      const SDL_Keycode code = event.key.keysym.sym;
      const Uint16 mod = event.key.keysym.mod;
      const bool modifierAlone = code == SDLK_LCTRL || code == SDLK_RCTRL || code == SDLK_LSHIFT ||
                                 code == SDLK_RSHIFT || code == SDLK_LALT || code == SDLK_RALT ||
                                 code == SDLK_LGUI || code == SDLK_RGUI;
      if ((mod & KMOD_CTRL) != 0 && code == SDLK_F5) {
        SaveScreenshot();
      } else if ((mod & KMOD_ALT) != 0 && (code == SDLK_RETURN || code == SDLK_KP_ENTER)) {
        ToggleFullScreen();
      } else if (!modifierAlone) {
        return;
      }
    }
  }
}

void Window::Present() {
  pc::RenderFrame(frame_, rgb_.data());
  SDL_UpdateTexture(texture_, nullptr, rgb_.data(), pc::kScreenWidth * 3);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

int Window::HoldKeyboardEvent(void* window, SDL_Event* event) {
  if (event->type < SDL_KEYDOWN || event->type >= SDL_MOUSEMOTION) return 1;
  auto* self = static_cast<Window*>(window);
  const std::lock_guard lock(self->heldMutex_);
  self->held_.push_back(*event);
  return 0;  // not into SDL's queue, which is bounded
}

void Window::TakeEvents() {
  typeahead_.Feed(machine_);
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  for (;;) {
    {
      const std::lock_guard lock(heldMutex_);
      if (held_.empty() || typeahead_.Room() < kKeysInATextEvent) return;
      event = held_.front();
      held_.pop_front();
    }
    HandleEvent(event);
  }
}

void Window::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      if (!closing_) {
        closing_ = true;
        Break();
      }
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
      break;
    case SDL_MOUSEWHEEL:
      HandleWheel(event.wheel);
      break;
    case SDL_WINDOWEVENT:
      if (haveFrame_ && event.window.event == SDL_WINDOWEVENT_EXPOSED) Present();
      break;
    default:
      break;
  }
}

void Window::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool repeat = key.repeat != 0;
  textIsRepeat_ = repeat;
  if ((mod & KMOD_ALT) != 0 && (code == SDLK_RETURN || code == SDLK_KP_ENTER)) {
    ToggleFullScreen();
    return;
  }
  if ((mod & KMOD_CTRL) != 0) {
    if (code == SDLK_F5) {
      SaveScreenshot();
      return;
    }
    if (code == SDLK_F8) {
      audio_.ToggleMute();
      return;
    }
    if (code == SDLK_PAUSE || code == SDLK_CANCEL) {
      Break();
      return;
    }
    if (code >= SDLK_a && code <= SDLK_z) {
      Type(KeyForCharacter(uint8_t(code - SDLK_a + 1)), repeat);
      return;
    }
  }
  if ((mod & KMOD_ALT) != 0) return;
  if (auto extended = ExtendedKey(code)) Type(*extended, repeat);
}

void Window::Break() {
  machine_.BiosServices().RequestBreak();
  if (!breakSentAt_) breakSentAt_ = std::chrono::steady_clock::now();
}

void Window::Type(pc::Key key, bool repeat) {
  if (typeahead_.Add(machine_, key, repeat) == Typeahead::Result::kDroppedFull) audio_.Beep();
}

void Window::HandleWheel(const SDL_MouseWheelEvent& wheel) {
  const int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  const pc::Key key{0, notches > 0 ? pc::kScanUp : pc::kScanDown};
  // A spun wheel is a key held down: its notches beyond a full buffer are dropped.
  for (int i = 0; i < std::abs(notches); ++i) Type(key, true);
}

void Window::HandleText(const char* utf8) {
  for (const pc::Key key : KeysForText(utf8)) Type(key, textIsRepeat_);
  textIsRepeat_ = false;
}

void Window::SaveScreenshot() {
  if (!haveFrame_) return;
  char name[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(name, sizeof name, "-%Y%m%d-%H%M%S.png", std::localtime(&now));
  // Into the directory the program was started in, named in full.
  std::error_code ignored;
  const std::string path =
      (std::filesystem::current_path(ignored) / (program_.name + name)).string();
  std::vector<uint8_t> colours(pc::kScreenPixels);
  pc::RenderFrameColours(frame_, colours.data());
  std::string error;
  if (WritePng(path, colours.data(), pc::kScreenWidth, pc::kScreenHeight, pc::FrameColours(frame_),
               error)) {
    std::fprintf(stderr, "%s: saved %s\n", program_.name.c_str(), path.c_str());
  } else {
    std::fprintf(stderr, "%s: cannot save %s: %s\n", program_.name.c_str(), path.c_str(),
                 error.c_str());
  }
}

void Window::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

int RunWindow(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program,
              bool& available) {
  Window window(machine, options, program);
  available = window.Open();
  if (!available) return 0;
  return window.Run();
}

}  // namespace host
