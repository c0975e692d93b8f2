// The terminal front end: the program's screen drawn in the terminal it was started from,
// in raw mode on the alternate screen, keys read from the terminal, the terminal given back
// on every way out.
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
#include <string>
#include <vector>

#include "host/front_ends.h"
#include "host/real_time.h"
#include "host/screen_text.h"
#include "host/sdl_audio.h"
#include "host/terminal_keys.h"

namespace host {
namespace {

// The alternate screen without a cursor, and mouse reports (buttons and the wheel, in SGR form
// where the terminal has it) for as long as the program runs.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J\x1b[?1000h\x1b[?1006h";
constexpr char kLeaveScreen[] = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr auto kBreakGrace = std::chrono::seconds(2);

// What a signal handler needs to give the terminal back; set once before the handlers.
struct SavedTerminal {
  termios mode{};
  bool active = false;
};
SavedTerminal gSaved;
std::atomic<int> gSignal{0};
std::atomic<bool> gResized{false};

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

// Async-signal-safe: only write() and tcsetattr().
void RestoreTerminal() {
  if (!gSaved.active) return;
  gSaved.active = false;
  WriteAll(kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved.mode);
}

void OnStopSignal(int signal) {
  gSignal = signal;
}

void OnResize(int) {
  gResized = true;
}

void OnCrash(int signal) {
  RestoreTerminal();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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
      : machine_(machine),
        options_(options),
        program_(program),
        realTime_(1.0 / pc::kFrameHz),
        audio_(machine) {}
  ~Terminal();
  bool Open();
  int Run();

 private:
  void HoldStderr();
  void ReleaseStderr();
  // The screen's rows the terminal has room for (24 or 25); 0, with a notice shown, when it is
  // too small.
  int RowsThatFit();
  void ReadKeys(int timeoutMs);
  void Draw(const pc::Frame& frame);

  pc::Machine& machine_;
  const LaunchOptions& options_;
  const ProgramInfo& program_;
  RealTimeHost realTime_;
  SdlAudio audio_;
  TerminalKeyDecoder decoder_;
  TextScreen shown_;  // what the terminal shows, from firstRow_ on
  bool haveShown_ = false;
  bool notice_ = false;
  TextScreen last_;
  TextScreen lastDrawn_;  // the whole screen shown_ was taken from
  int firstRow_ = 0;
  const ColourDepth depth_ = ColourDepthOfEnvironment();
  struct sigaction previous_[8]{};
  // What the libraries write to stderr while the screen is ours waits here until after.
  int savedStderr_ = -1;
  std::FILE* heldStderr_ = nullptr;
};

void Terminal::HoldStderr() {
  heldStderr_ = std::tmpfile();
  if (heldStderr_ == nullptr) return;
  savedStderr_ = dup(STDERR_FILENO);
  dup2(fileno(heldStderr_), STDERR_FILENO);
}

void Terminal::ReleaseStderr() {
  if (heldStderr_ == nullptr) return;
  std::fflush(stderr);
  dup2(savedStderr_, STDERR_FILENO);
  close(savedStderr_);
  std::rewind(heldStderr_);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, heldStderr_)) > 0) {
    if (write(STDERR_FILENO, buffer, n) < 0) break;
  }
  std::fclose(heldStderr_);
  heldStderr_ = nullptr;
}

Terminal::~Terminal() {
  RestoreTerminal();
  ReleaseStderr();
  int i = 0;
  for (int signal : kStopSignals) sigaction(signal, &previous_[i++], nullptr);
  signal(SIGWINCH, SIG_DFL);
  for (int s : kCrashSignals) std::signal(s, SIG_DFL);
}

bool Terminal::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &gSaved.mode) != 0) return false;
  termios raw = gSaved.mode;
  raw.c_iflag &= tcflag_t(~(BRKINT | ICRNL | INPCK | ISTRIP | IXON));
  raw.c_oflag &= tcflag_t(~OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= tcflag_t(~(ECHO | ICANON | IEXTEN | ISIG));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  int i = 0;
  for (int signal : kStopSignals) sigaction(signal, &stop, &previous_[i++]);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  for (int s : kCrashSignals) std::signal(s, OnCrash);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  gSaved.active = true;
  HoldStderr();
  WriteAll(kEnterScreen, sizeof kEnterScreen - 1);
  return true;
}

int Terminal::RowsThatFit() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return pc::kRows;
  if (size.ws_col >= pc::kColumns && size.ws_row >= kFewestRows) {
    return std::min<int>(size.ws_row, pc::kRows);
  }
  if (!notice_) {
    WriteAll("\x1b[0m\x1b[2J" + SizeNotice(program_.name, size.ws_col, size.ws_row));
    notice_ = true;
  }
  return 0;
}

void Terminal::ReadKeys(int timeoutMs) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  std::vector<TerminalInput> events;
  if (poll(&input, 1, timeoutMs) > 0 && (input.revents & POLLIN) != 0) {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0)
      decoder_.Feed(std::string_view(buffer, size_t(n)), TerminalKeyDecoder::Clock::now(), events);
    if (n == 0 || (input.revents & POLLHUP) != 0) gSignal = SIGHUP;
  }
  decoder_.Tick(TerminalKeyDecoder::Clock::now(), events);
  for (const auto& event : events) {
    // Keys typed while the notice hides the screen would act unseen; they are dropped.
    if (notice_ && event.kind == TerminalInput::Kind::kKey) continue;
    if (event.kind == TerminalInput::Kind::kBreak) {
      machine_.RequestBreak();
    } else if (event.kind == TerminalInput::Kind::kToggleMute) {
      audio_.ToggleMute();
    } else {
      machine_.PushKey(event.key);
    }
  }
}

void Terminal::Draw(const pc::Frame& frame) {
  last_ = ScreenOfFrame(frame);
  if (gResized.exchange(false)) {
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
  WriteAll(ScreenUpdate(haveShown_ ? &shown_ : nullptr, shown, depth_, rows));
  shown_ = shown;
  lastDrawn_ = last_;
  haveShown_ = true;
}

int Terminal::Run() {
  if (!options_.mute) audio_.Open();  // sound through SDL's audio alone; silent without a device
  realTime_.Start(machine_, program_);
  bool stopping = false;
  auto stoppedAt = std::chrono::steady_clock::now();
  uint64_t lastFrame = ~0ull;
  while (!realTime_.Finished()) {
    if (gSignal != 0 && !stopping) {
      stopping = true;
      stoppedAt = std::chrono::steady_clock::now();
      machine_.RequestBreak();
    }
    if (stopping && std::chrono::steady_clock::now() - stoppedAt > kBreakGrace) {
      machine_.RequestTerminate();
    }
    ReadKeys(0);
    pc::Frame frame;
    if (realTime_.WaitFrame(lastFrame, frame, std::chrono::milliseconds(10))) {
      lastFrame = frame.number;
      Draw(frame);
    }
  }
  const int code = realTime_.Join();
  audio_.Close();
  pc::Frame frame;
  machine_.Video().CaptureFrame(frame);
  last_ = ScreenOfFrame(frame);
  RestoreTerminal();
  // A DOS program's last screen stays for the prompt that follows it.
  WriteAll(ScreenLeftBehind(last_, depth_));
  ReleaseStderr();
  audio_.ReportSilence(program_.name);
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
