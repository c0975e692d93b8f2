// The terminal front end: the program's screen drawn in the terminal it was started from,
// in raw mode on the alternate screen, keys read from the terminal, the terminal given back
// on every way out (the guard process of terminal_guard.cpp covers the ends this process
// cannot see: a kill, an abort, an exit inside a library; a guard that is itself killed makes
// this process give the terminal back and end at once). Ctrl+Z and SIGTSTP give the terminal
// back and stop; SIGCONT in the foreground takes it again and redraws, in the background
// stops again until the shell brings the program to the foreground.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/front_ends.h"
#include "host/common/real_time.h"
#include "host/common/screen_text.h"
#include "host/common/sdl_module.h"
#include "host/common/typeahead.h"
#include "host/terminal/terminal_guard.h"
#include "host/terminal/terminal_keys.h"
#include "pc/control_chars.h"

namespace host {
namespace {

// The alternate screen without a cursor, and mouse reports (buttons and the wheel, in SGR form
// where the terminal has it) for as long as the program runs.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J\x1b[?1000h\x1b[?1006h";
constexpr char kLeaveScreen[] = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr auto kBreakGrace = std::chrono::seconds(2);

// The terminal's modes as they were; set once before the handlers.
termios gSaved{};
std::atomic<int> gSignal{0};
std::atomic<bool> gResized{false};
std::atomic<bool> gSuspend{false};
std::atomic<bool> gContinued{false};

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= size_t(n);
  }
}

void WriteAll(const std::string& text) {
  WriteAll(text.data(), text.size());
}

bool TakeTerminal() {
  termios raw = gSaved;
  raw.c_iflag &= tcflag_t(~(BRKINT | ICRNL | INPCK | ISTRIP | IXON));
  raw.c_oflag &= tcflag_t(~OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= tcflag_t(~(ECHO | ICANON | IEXTEN | ISIG));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  MarkTerminalTaken(true);
  WriteAll(kEnterScreen, sizeof kEnterScreen - 1);
  return true;
}

void RestoreTerminal() {
  if (!TerminalTaken()) return;
  MarkTerminalTaken(false);
  WriteAll(kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
}

// The guard has gone: nothing may be drawn after it, and the program must not outlive it.
[[noreturn]] void EndWithTheGuard() {
  if (TerminalTaken()) {
    MarkTerminalTaken(false);
    WriteAll(kLeaveScreen, sizeof kLeaveScreen - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  }
  _exit(128 + SIGHUP);
}

void OnStopSignal(int signal) {
  if (signal == SIGHUP && GuardGone()) EndWithTheGuard();
  gSignal = signal;
}

void OnResize(int) {
  gResized = true;
}

void OnSuspend(int) {
  gSuspend = true;
}

void OnContinue(int) {
  gContinued = true;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGuardFailedStatus = 2;

// The fewest rows a terminal of 80 columns may have: one less than the screen's, with the
// part that matters in view.
constexpr int kFewestRows = pc::kRows - 1;

// "NAME needs a terminal of at least 80 x 24 (this one is W x H)" broken between words to fit
// the terminal's width and cut at its height; sizes are never broken.
std::string SizeNotice(const std::string& name, int columns, int rows) {
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  const std::vector<std::string> words = {
      name,    "needs", "a",     "terminal",
      "of",    "at",    "least", std::to_string(pc::kColumns) + " x " + std::to_string(kFewestRows),
      "(this", "one",   "is",    size + ")"};
  std::vector<std::string> lines(1);
  for (const std::string& word : words) {
    if (!lines.back().empty() && int(lines.back().size() + 1 + word.size()) > columns) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  std::string out;
  for (size_t row = 0; row < lines.size() && int(row) < rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H" + lines[row].substr(0, size_t(columns));
  }
  return out;
}

class Terminal {
 public:
  Terminal(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program)
      : machine_(machine), options_(options), program_(program), realTime_(1.0 / pc::kFrameHz) {}
  ~Terminal();
  bool Open();
  int Run();

 private:
  void HandleSuspendAndContinue();
  // The screen's rows the terminal has room for (24 or 25), and where they sit, centred; 0,
  // with a notice shown, when it is too small.
  int RowsThatFit();
  void ReadKeys(int timeoutMs);
  void Type(pc::Key key);
  void Break();  // Ctrl+C or a stop signal
  void Draw(const pc::Frame& frame);

  pc::Machine& machine_;
  const LaunchOptions& options_;
  const ProgramInfo& program_;
  RealTimeHost realTime_;
  std::unique_ptr<SoundDevice> audio_;  // sound through SDL's module, when it is wanted
  std::string soundError_;              // why the module could not be loaded
  TerminalKeyDecoder decoder_;
  Typeahead typeahead_;
  pc::Key lastKey_;
  std::optional<std::chrono::steady_clock::time_point> breakSentAt_;
  TextScreen shown_;  // what the terminal shows, from firstRow_ on
  bool haveShown_ = false;
  bool notice_ = false;
  TextScreen last_;
  TextScreen lastDrawn_;  // the whole screen shown_ was taken from
  int firstRow_ = 0;
  Placement placement_;
  int columns_ = pc::kColumns;  // the terminal's, when it last drew
  pc::Frame lastFrame_;
  bool haveFrame_ = false;
  std::vector<TerminalInput> events_;  // decoded, not yet acted on (after a Ctrl+Z)
  const ColourDepth depth_ = ColourDepthOfEnvironment();
  struct sigaction previous_[8]{};
  bool guardFailed_ = false;
};

Terminal::~Terminal() {
  RestoreTerminal();
  int i = 0;
  for (int signal : kStopSignals) sigaction(signal, &previous_[i++], nullptr);
  signal(SIGWINCH, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
}

bool Terminal::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return false;
  // From here on this process runs the program; the guard holds its stderr until the end.
  std::string error;
  if (!StartTerminalGuard({program_.name, gSaved, kLeaveScreen}, error)) {
    std::fprintf(stderr, "%s: cannot start the process that keeps the terminal safe: %s\n",
                 program_.name.c_str(), error.c_str());
    guardFailed_ = true;
    return true;
  }
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  int i = 0;
  for (int signal : kStopSignals) sigaction(signal, &stop, &previous_[i++]);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  struct sigaction suspend {};
  suspend.sa_handler = OnSuspend;
  sigemptyset(&suspend.sa_mask);
  sigaction(SIGTSTP, &suspend, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
  return TakeTerminal();
}

void Terminal::HandleSuspendAndContinue() {
  if (gSuspend.exchange(false)) {
    RestoreTerminal();
    raise(SIGSTOP);
    // A second SIGTSTP that came meanwhile (to the process group and through the guard) is
    // the same request: it is dropped, not answered with a second stop.
    signal(SIGTSTP, SIG_IGN);
    gSuspend = false;
    struct sigaction suspend {};
    suspend.sa_handler = OnSuspend;
    sigemptyset(&suspend.sa_mask);
    sigaction(SIGTSTP, &suspend, nullptr);
  }
  // Continued after a stop, whichever gave the terminal back (this process or the guard):
  // raw mode and the program's screen again, drawn afresh.
  if (gContinued.exchange(false) && !TerminalTaken()) {
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      // Continued in the background: the terminal is the shell's until `fg`.
      raise(SIGSTOP);
      gContinued = true;
      return;
    }
    if (TakeTerminal()) {
      haveShown_ = false;
      notice_ = false;
    }
  }
}

int Terminal::RowsThatFit() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    placement_ = {};
    columns_ = pc::kColumns;
    return pc::kRows;
  }
  columns_ = size.ws_col;
  if (size.ws_col >= pc::kColumns && size.ws_row >= kFewestRows) {
    const int rows = std::min<int>(size.ws_row, pc::kRows);
    placement_.top = (size.ws_row - rows) / 2;
    placement_.left = (size.ws_col - pc::kColumns) / 2;
    placement_.margins = size.ws_col > pc::kColumns;
    return rows;
  }
  if (!notice_) {
    WriteAll("\x1b[0m\x1b[2J" + SizeNotice(program_.name, size.ws_col, size.ws_row));
    notice_ = true;
  }
  return 0;
}

void Terminal::ReadKeys(int timeoutMs) {
  typeahead_.Feed(machine_);
  char buffer[256];
  // A read gives at most a key a byte. While the queue has no room for that many, the input
  // stays with the terminal, which holds back the rest of a paste until the program catches up.
  if (events_.empty() && typeahead_.Room() >= sizeof buffer) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeoutMs) > 0 && (input.revents & POLLIN) != 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, size_t(n)), TerminalKeyDecoder::Clock::now(),
                      events_);
      }
      if (n == 0 || (input.revents & POLLHUP) != 0) gSignal = SIGHUP;
    }
    decoder_.Tick(TerminalKeyDecoder::Clock::now(), events_);
  }
  size_t done = 0;
  while (done < events_.size()) {
    const TerminalInput& event = events_[done++];
    if (event.kind == TerminalInput::Kind::kKey && event.key.character == control::Ctrl('Z')) {
      // The program never sees Ctrl+Z: it suspends, as other full-screen programs do. What
      // came after it is acted on once the program is resumed.
      gSuspend = true;
      break;
    }
    // Keys typed while the notice hides the screen would act unseen; they are dropped.
    if (notice_ && event.kind == TerminalInput::Kind::kKey) continue;
    if (event.kind == TerminalInput::Kind::kBreak) {
      Break();
    } else if (event.kind == TerminalInput::Kind::kToggleMute) {
      if (audio_) audio_->ToggleMute();
    } else {
      Type(event.key);
    }
  }
  events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(done));
  typeahead_.Feed(machine_);
}

void Terminal::Break() {
  machine_.BiosServices().RequestBreak();
  // A break always ends the program; one busy where it cannot see it (a long load) is ended by
  // the host once the grace period has passed.
  if (!breakSentAt_) breakSentAt_ = std::chrono::steady_clock::now();
}

void Terminal::Type(pc::Key key) {
  // A terminal sends a held key's repeats as the same bytes again. Only keys without a
  // character (the cursor and function keys) count as repeats, so a paste's doubled letters
  // all arrive.
  const bool repeat = key.character == 0 && key.scanCode == lastKey_.scanCode &&
                      lastKey_.character == 0 && lastKey_.scanCode != 0;
  lastKey_ = key;
  if (typeahead_.Add(machine_, key, repeat) != Typeahead::Result::kDroppedFull) return;
  if (audio_ && audio_->Playing()) {
    audio_->Beep();
  } else {
    WriteAll("\a");  // the terminal's own bell
  }
}

void Terminal::Draw(const pc::Frame& frame) {
  const bool resized = gResized.exchange(false);
  // A program that waits shows the same frame again and again: nothing to do.
  if (!resized && haveShown_ && haveFrame_ && frame.ShowsSameAs(lastFrame_)) return;
  lastFrame_ = frame;
  haveFrame_ = true;
  last_ = ScreenOfFrame(frame);
  if (resized) {
    notice_ = false;
    haveShown_ = false;
    WriteAll("\x1b[0m\x1b[2J");
  }
  const int rows = RowsThatFit();
  if (rows == 0) {
    haveShown_ = false;
    return;
  }
  if (notice_) {
    notice_ = false;
    WriteAll("\x1b[0m\x1b[2J");
  }
  firstRow_ = FollowedFirstRow(haveShown_ ? &lastDrawn_ : nullptr, last_, firstRow_, rows);
  const TextScreen shown = RowsFrom(last_, firstRow_);
  // Only the changes are sent; while a write blocks the frames in between are dropped, since
  // the next draw takes the newest frame.
  WriteAll(ScreenUpdate(haveShown_ ? &shown_ : nullptr, shown, depth_, rows, placement_));
  shown_ = shown;
  lastDrawn_ = last_;
  haveShown_ = true;
}

int Terminal::Run() {
  if (guardFailed_) return kGuardFailedStatus;
  // Sound through SDL's audio alone; silent without a device.
  if (!options_.mute) {
    if (const SdlModule* sdl = LoadSdlModule(soundError_)) audio_ = sdl->makeSound(machine_);
  }
  if (audio_) audio_->Open();
  realTime_.Start(machine_, program_);
  uint64_t lastFrame = ~0ull;
  while (!realTime_.Finished()) {
    if (gSignal != 0 && !breakSentAt_) Break();
    if (breakSentAt_ && std::chrono::steady_clock::now() - *breakSentAt_ > kBreakGrace) {
      machine_.RequestTerminate();
    }
    HandleSuspendAndContinue();
    ReadKeys(0);
    pc::Frame frame;
    if (realTime_.WaitFrame(lastFrame, frame, std::chrono::milliseconds(10))) {
      lastFrame = frame.number;
      Draw(frame);
    }
  }
  const int code = realTime_.Join();
  if (audio_) audio_->Close();
  pc::Frame frame;
  machine_.Bus().Video().CaptureFrame(frame);
  last_ = ScreenOfFrame(frame);
  RestoreTerminal();
  // A DOS program's last screen stays for the prompt that follows it, where it fits: on a
  // terminal narrower than the screen its rows would wrap into a mess.
  if (columns_ >= pc::kColumns) WriteAll(ScreenLeftBehind(last_, depth_));
  if (audio_) audio_->ReportSilence(program_.name);
  if (!soundError_.empty()) {
    std::fprintf(stderr, "%s: no sound: %s\n", program_.name.c_str(), soundError_.c_str());
  }
  return code;
}

}  // namespace

int RunTerminal(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program,
                bool& available) {
  Terminal terminal(machine, options, program);
  available = terminal.Open();
  if (!available) return 0;
  return terminal.Run();
}

}  // namespace host
