// The terminal front end end to end in a real terminal: tmux runs a program binary with
// --terminal in a pane, send-keys types, and capture-pane reads the text and the 24-bit
// colours of what the program shows and of what stays on the main screen after it. The
// terminal's modes must come back as they were on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "enlist/enlist.h"
#include "enlist/fades.h"
#include "enlist/form.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "support/test_support.h"
#include "tessera/exit_title.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(25);
// What a program gets to end on its own after a stop signal, before the host ends it.
constexpr auto kBreakGrace = std::chrono::seconds(2);

// ---------------------------------------------------------------------------------------------
// What a pane shows, cell by cell, from capture-pane -e.

using Rgb = std::array<int, 3>;
constexpr Rgb kDefaultColour{-1, -1, -1};

struct PaneCell {
  char32_t character = U' ';
  Rgb foreground = kDefaultColour;
  Rgb background = kDefaultColour;
};

struct Pane {
  std::vector<std::vector<PaneCell>> rows;
  std::string raw;

  PaneCell At(size_t column, size_t row) const {  // both from 1
    if (row < 1 || row > rows.size() || column < 1 || column > rows[row - 1].size()) return {};
    return rows[row - 1][column - 1];
  }
  // `length` characters of a row from a column (both from 1), as UTF-8.
  std::string Text(size_t column, size_t row, size_t length) const {
    std::string text;
    for (size_t c = column; c < column + length; ++c) cp437::AppendUtf8(text, At(c, row).character);
    return text;
  }
  bool RowStartsWith(size_t row, const std::string& text) const {
    std::u32string wanted;
    for (size_t at = 0; at < text.size();) {
      char32_t codePoint = 0;
      if (!cp437::DecodeUtf8(text, at, codePoint)) return false;
      wanted += codePoint;
    }
    return Text(1, row, wanted.size()) == text;
  }
  bool Contains(const std::string& text) const {
    for (size_t row = 1; row <= rows.size(); ++row) {
      if (Text(1, row, rows[row - 1].size()).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Applies one SGR sequence's parameters; tmux writes 24-bit colours as 38;2;R;G;B.
void ApplySgr(const std::vector<int>& params, Rgb& foreground, Rgb& background) {
  if (params.empty()) {
    foreground = background = kDefaultColour;
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      (p == 38 ? foreground : background) = {params[i + 2], params[i + 3], params[i + 4]};
      i += 4;
    } else if (p == 0) {
      foreground = background = kDefaultColour;
    } else if (p == 39) {
      foreground = kDefaultColour;
    } else if (p == 49) {
      background = kDefaultColour;
    }
  }
}

// tmux carries the colours from one line to the next and leaves out trailing blanks.
Pane ParseCapture(const std::string& text) {
  Pane pane;
  pane.raw = text;
  pane.rows.emplace_back();
  Rgb foreground = kDefaultColour;
  Rgb background = kDefaultColour;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {
      pane.rows.emplace_back();
      ++at;
      continue;
    }
    if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
      size_t end = at + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        const std::string body = text.substr(at + 2, end - at - 2);
        size_t from = 0;
        while (from <= body.size() && !body.empty()) {
          const size_t semicolon = std::min(body.find(';', from), body.size());
          params.push_back(std::atoi(body.substr(from, semicolon - from).c_str()));
          from = semicolon + 1;
        }
        ApplySgr(params, foreground, background);
      }
      at = end + 1;
      continue;
    }
    char32_t codePoint = 0;
    if (!cp437::DecodeUtf8(text, at, codePoint)) codePoint = U'?';
    pane.rows.back().push_back({codePoint, foreground, background});
  }
  if (pane.rows.back().empty()) pane.rows.pop_back();
  return pane;
}

Rgb Expand(int r6, int g6, int b6) {
  auto expand = [](int v) { return v << 2 | v >> 4; };
  return {expand(r6), expand(g6), expand(b6)};
}

// The adapter's default colours for the text colours the tests look at.
const Rgb kGrey = Expand(42, 42, 42);       // 7
const Rgb kDarkGrey = Expand(21, 21, 21);   // 8
const Rgb kLightCyan = Expand(21, 63, 63);  // 11
const Rgb kYellow = Expand(63, 63, 21);     // 14
const Rgb kWhite = Expand(63, 63, 63);      // 15
const Rgb kBlue = Expand(0, 0, 42);         // 1

// ---------------------------------------------------------------------------------------------
// A private tmux server with one session of a given size.

class Tmux {
 public:
  // Runs a shell command in a new session of columns x rows.
  Tmux(const std::string& command, int columns, int rows) {
    static int serial = 0;
    // A socket of its own in the temporary folder, removed with the server: tmux leaves a
    // killed server's socket behind.
    socket_ = (std::filesystem::temp_directory_path() /
               ("tessera-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++serial)))
                  .string();
    const ProcessResult started =
        Run({"new-session", "-d", "-s", "test", "-x", std::to_string(columns), "-y",
             std::to_string(rows), command});
    started_ = started.exitCode == 0;
    startError_ = started.err;
  }
  ~Tmux() {
    Run({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static const std::string& Binary() {
    static const std::string binary = FindInPath("tmux");
    return binary;
  }
  bool Started() const { return started_; }
  const std::string& StartError() const { return startError_; }

  ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {Binary(), "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
  }
  // What the pane shows; while the program's screen is up (the alternate screen on a terminal it
  // fits), that screen alone, from where the program centres it.
  Pane Capture() const {
    const std::string out =
        Run({"display-message", "-p", "-t", "test", "#{alternate_on} #{pane_width} #{pane_height}",
             ";", "capture-pane", "-e", "-p", "-t", "test"})
            .out;
    const size_t lineEnd = out.find('\n');
    int alternate = 0;
    int columns = 0;
    int rows = 0;
    std::sscanf(out.substr(0, lineEnd).c_str(), "%d %d %d", &alternate, &columns, &rows);
    Pane pane = ParseCapture(lineEnd == std::string::npos ? "" : out.substr(lineEnd + 1));
    if (alternate == 0 || columns < pc::kColumns || rows < pc::kRows - 1) return pane;
    const size_t left = size_t(columns - pc::kColumns) / 2;
    const size_t top = size_t(rows - std::min(rows, pc::kRows)) / 2;
    Pane screen;
    screen.raw = pane.raw;
    for (size_t row = top; row < pane.rows.size() && row < top + size_t(pc::kRows); ++row) {
      const auto& cells = pane.rows[row];
      screen.rows.emplace_back(
          cells.begin() + std::ptrdiff_t(std::min(left, cells.size())),
          cells.begin() + std::ptrdiff_t(std::min(left + pc::kColumns, cells.size())));
    }
    return screen;
  }
  Pane CaptureWhole() const {
    return ParseCapture(Run({"capture-pane", "-e", "-p", "-t", "test"}).out);
  }
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "test"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  void Type(const std::string& text) const { Run({"send-keys", "-t", "test", "-l", text}); }
  void Resize(int columns, int rows) const {
    Run({"resize-window", "-t", "test", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Polls the pane until `done` holds; false, with the last capture, at the deadline. A frame
  // reaches tmux in pieces, so a steady wait also wants two captures in a row to agree.
  bool WaitFor(const std::function<bool(const Pane&)>& done, Pane* last = nullptr,
               bool steady = true) const {
    const auto deadline = Clock::now() + kDeadline;
    std::string previous;
    while (true) {
      Pane pane = Capture();
      const bool ok = done(pane) && (!steady || pane.raw == previous);
      previous = pane.raw;
      if (ok || Clock::now() > deadline) {
        if (last != nullptr) *last = std::move(pane);
        return ok;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  // For a screen in motion: the first capture for which `done` holds.
  bool WaitForMoment(const std::function<bool(const Pane&)>& done, Pane* last = nullptr) const {
    return WaitFor(done, last, false);
  }

 private:
  std::string socket_;
  bool started_ = false;
  std::string startError_;
};

bool WaitForFile(const fs::path& path, Clock::duration wait = kDeadline) {
  const auto deadline = Clock::now() + wait;
  while (!fs::exists(path)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The pane's script: sh run.sh WORK RUN ERRORS PROGRAM [ARGUMENTS]. The pane starts cleared
// with BEFORE on its first line; the program runs with --terminal in RUN, its standard error
// goes to ERRORS (a file, or the pane's /dev/tty), and its pid, the terminal's modes before and
// after it, the script's /proc/PID/io once the program has ended (the bytes it read, with the
// program's) and its exit status go to files in WORK; then PROMPT marks where a shell's prompt
// would start. In a sanitized build a SIGSEGV keeps its own way out instead of becoming the
// sanitizer's report and exit status 1.
constexpr char kPaneScript[] = R"(work=$1
cd "$2" || exit 1
errors=$3
program=$4
shift 4
ulimit -c 0
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
printf '\033[H\033[2JBEFORE\n'
stty -g > "$work/stty.before"
sh -c 'echo $$ > "$0"; exec "$@"' "$work/pid" "$program" --terminal "$@" 2> "$errors"
status=$?
stty -g > "$work/stty.after"
cat /proc/$$/io > "$work/io"
printf PROMPT
echo $status > "$work/status.tmp"
mv "$work/status.tmp" "$work/status"
exec sleep 600
)";

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One run of a program in a pane: a fixture directory it runs in, a work directory for the
// script and what it records.
class PaneRun {
 public:
  enum class Errors { kToFile, kToPane };

  PaneRun(const std::string& binary, const std::vector<std::string>& arguments, int columns,
          int rows, Errors errors = Errors::kToFile)
      : columns_(columns), rows_(rows) {
    fs::create_directory(dir_ / "run");
    fs::create_directory(dir_ / "work");
    WriteFile(dir_ / "work" / "run.sh", kPaneScript);
    command_ = "sh";
    const std::string errorsTo =
        errors == Errors::kToFile ? (dir_ / "work" / "stderr").string() : "/dev/tty";
    for (const std::string& word : {(dir_ / "work" / "run.sh").string(), (dir_ / "work").string(),
                                    (dir_ / "run").string(), errorsTo, binary}) {
      command_ += " " + ShellQuoted(word);
    }
    for (const std::string& argument : arguments) command_ += " " + ShellQuoted(argument);
  }

  // Runs the script under these environment variables ("NAME=VALUE") as well; the terminal's
  // colour depth is 24-bit unless they say otherwise. Call before Start().
  void SetEnvironment(const std::vector<std::string>& assignments) {
    environment_.insert(environment_.end(), assignments.begin(), assignments.end());
  }

  // Starts the pane, once the fixtures are in place.
  bool Start() {
    std::string command = "env";
    for (const std::string& word : environment_) command += " " + ShellQuoted(word);
    tmux_ = std::make_unique<Tmux>(command + " " + command_, columns_, rows_);
    return tmux_->Started();
  }

  const fs::path& Directory() const { return dir_.Path(); }
  fs::path RunDirectory() const { return dir_ / "run"; }
  const Tmux& Terminal() const { return *tmux_; }

  pid_t ProgramPid() const {
    if (!WaitForFile(dir_ / "work" / "pid")) return -1;
    return pid_t(std::atoi(ReadFile(dir_ / "work" / "pid").c_str()));
  }

  // The process that runs the program: the one child of the process the shell started.
  pid_t ProgramProcess() const {
    const pid_t started = ProgramPid();
    if (started <= 0) return -1;
    const std::string children =
        "/proc/" + std::to_string(started) + "/task/" + std::to_string(started) + "/children";
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      const int child = std::atoi(ReadFile(children).c_str());
      if (child > 0) return pid_t(child);
      std::this_thread::sleep_for(kPollInterval);
    }
    return -1;
  }

  // Waits for the program to end; its exit status, or -1 at the deadline.
  int WaitForExit(Clock::duration wait = kDeadline) const {
    if (!WaitForFile(dir_ / "work" / "status", wait)) return -1;
    return std::atoi(ReadFile(dir_ / "work" / "status").c_str());
  }
  std::string ModesBefore() const { return Trimmed(ReadFile(dir_ / "work" / "stty.before")); }
  std::string ModesAfter() const { return Trimmed(ReadFile(dir_ / "work" / "stty.after")); }
  std::string Stderr() const { return ReadFile(dir_ / "work" / "stderr"); }
  // What the program read in all, once it has ended.
  uint64_t BytesRead() const { return BytesReadIn(ReadFile(dir_ / "work" / "io")); }

  // The pane after the program, once the script's PROMPT has arrived.
  bool WaitForPrompt(Pane& pane) const {
    return tmux_->WaitFor([](const Pane& p) { return p.Contains("PROMPT"); }, &pane);
  }

 private:
  TempDir dir_;
  int columns_;
  int rows_;
  std::string command_;
  std::vector<std::string> environment_ = {"COLORTERM=truecolor"};
  std::unique_ptr<Tmux> tmux_;
};

// ---------------------------------------------------------------------------------------------
// The glyph chart

bool ShowsChart(const Pane& pane) {
  return pane.RowStartsWith(1, "The adapter's built-in font");
}

// Starts the run and waits for the chart; call inside ASSERT_NO_FATAL_FAILURE.
void StartTheChart(PaneRun& run) {
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
}

TEST(Terminal, ShowsTheChartInColourTakesKeysAndGivesTheTerminalBack) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  // The alternate screen: BEFORE is not on it.
  EXPECT_FALSE(pane.Contains("BEFORE"));
  // The title in colour 11 on 0, the row labels in colour 3, the glyphs in colour 15.
  EXPECT_EQ(pane.At(1, 1).foreground, kLightCyan);
  EXPECT_EQ(pane.At(1, 1).background, Expand(0, 0, 0));
  EXPECT_EQ(pane.Text(3, 8, 10), "4x   @  A ");
  EXPECT_EQ(pane.At(11, 8).foreground, kWhite);
  EXPECT_EQ(pane.At(3, 8).foreground, Expand(0, 42, 42));
  // Glyphs 0 and 255 are blanks, the control codes show as the glyphs of code page 437.
  EXPECT_EQ(pane.Text(8, 4, 4), "   \u263A");
  EXPECT_EQ(pane.Text(53, 19, 1), " ");  // glyph FFh
  // Nothing of the frame lies outside its 80 x 25 cells.
  for (size_t row = 1; row <= 30; ++row) EXPECT_EQ(pane.Text(81, row, 20), std::string(20, ' '));
  for (size_t row = 26; row <= 30; ++row) EXPECT_EQ(pane.Text(1, row, 80), std::string(80, ' '));

  run.Terminal().Keys({"Space"});
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) { return p.RowStartsWith(1, "ScreenFont, the programs' own font"); },
      &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  // The main screen is back; the program left a blank screen with its cursor at the top left,
  // so nothing more stays and the prompt starts right below BEFORE.
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(2, "PROMPT")) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
  EXPECT_FALSE(run.ModesBefore().empty());
}

TEST(Terminal, WhatGoesToStderrWaitsUntilTheScreenIsGivenBack) {
  // The sound libraries complain on stderr on a machine without a sound device; none of it may
  // land on the drawn screen, and all of it comes after the screen left behind.
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30, PaneRun::Errors::kToPane);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  for (size_t row = 1; row <= 25; ++row) {
    EXPECT_EQ(pane.Text(81, row, 20), std::string(20, ' ')) << "row " << row << "\n" << pane.raw;
  }
  for (size_t row = 26; row <= 30; ++row) {
    EXPECT_EQ(pane.Text(1, row, 100), std::string(100, ' ')) << "row " << row << "\n" << pane.raw;
  }
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0);
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

std::string PaneFlag(const PaneRun& run, const std::string& flag) {
  return Trimmed(
      run.Terminal().Run({"display-message", "-p", "-t", "test", "#{" + flag + "}"}).out);
}

TEST(Terminal, TheMouseWheelIsUpAndDownWhileTheProgramRuns) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  // Reports of buttons and the wheel, in SGR form.
  EXPECT_EQ(PaneFlag(run, "mouse_standard_flag"), "1");
  EXPECT_EQ(PaneFlag(run, "mouse_sgr_flag"), "1");
  // A notch down is a key: the chart goes on to the next font.
  run.Terminal().Type("\x1b[<65;40;12M");
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) { return p.RowStartsWith(1, "ScreenFont, the programs' own font"); },
      &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_EQ(PaneFlag(run, "mouse_standard_flag"), "0");
  EXPECT_EQ(PaneFlag(run, "mouse_sgr_flag"), "0");
}

struct WayOut {
  const char* what;
  int signal;               // 0: keys
  const char* key;          // tmux key name, when no signal
  int status;               // as the shell reports it
  bool leavesBreakMessage;  // "^C" stays on the screen
  // The signal goes to the program's own process, not to the process the shell started (the
  // guard that keeps the terminal safe), and the program dies of it.
  bool toProgramProcess = false;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.what;
}

class TerminalWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, RestoresTheTerminal) {
  REQUIRE_TOOL("tmux");
  const WayOut& way = GetParam();
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  // Whatever the program's process wrote to stderr is shown in the end, however it ends.
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  WriteFile("/proc/" + std::to_string(program) + "/fd/2", "a message on stderr\n");
  if (way.signal != 0) {
    const pid_t pid = way.toProgramProcess ? program : run.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, way.signal), 0);
  } else {
    run.Terminal().Keys({way.key});
  }
  EXPECT_EQ(run.WaitForExit(), way.status) << run.Stderr();
  EXPECT_TRUE(run.Stderr().starts_with("a message on stderr\n")) << run.Stderr();
  if (way.toProgramProcess) {
    EXPECT_NE(run.Stderr().find("the program's process was ended by SIG"), std::string::npos)
        << run.Stderr();
  }
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_EQ(pane.Contains("^C"), way.leavesBreakMessage) << pane.raw;
  if (way.leavesBreakMessage) {
    // The last screen stays on the main screen below what was there, in its colours: the
    // break's line end scrolled the chart up by a row, and the prompt goes where the program
    // left its cursor.
    EXPECT_TRUE(pane.RowStartsWith(1 + 24, "any key: next font   Esc: end^C")) << pane.raw;
    EXPECT_EQ(pane.At(1, 1 + 24).foreground, kDarkGrey);
    EXPECT_TRUE(pane.RowStartsWith(1 + 3, "  0x")) << pane.raw;
    EXPECT_TRUE(pane.RowStartsWith(1 + 25, "PROMPT")) << pane.raw;
  }
  // The terminal shows its cursor again.
  const std::string cursorFlag =
      Trimmed(run.Terminal().Run({"display-message", "-p", "-t", "test", "#{cursor_flag}"}).out);
  EXPECT_EQ(cursorFlag, "1");
  const std::string alternate =
      Trimmed(run.Terminal().Run({"display-message", "-p", "-t", "test", "#{alternate_on}"}).out);
  EXPECT_EQ(alternate, "0");
  // Mouse reports are off again.
  EXPECT_EQ(PaneFlag(run, "mouse_any_flag"), "0");
  EXPECT_EQ(PaneFlag(run, "mouse_standard_flag"), "0");
  EXPECT_EQ(PaneFlag(run, "mouse_sgr_flag"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalWayOut,
    testing::Values(WayOut{"Esc", 0, "Escape", 0, false}, WayOut{"CtrlC", 0, "C-c", 255, true},
                    WayOut{"Sigint", SIGINT, nullptr, 255, true},
                    WayOut{"Sigterm", SIGTERM, nullptr, 255, true},
                    WayOut{"Sighup", SIGHUP, nullptr, 255, true},
                    WayOut{"Crash", SIGSEGV, nullptr, 128 + SIGSEGV, false, true},
                    WayOut{"Abort", SIGABRT, nullptr, 128 + SIGABRT, false, true},
                    WayOut{"Sigquit", SIGQUIT, nullptr, 128 + SIGQUIT, false, true},
                    WayOut{"Sigusr1", SIGUSR1, nullptr, 128 + SIGUSR1, false, true},
                    WayOut{"Sigpipe", SIGPIPE, nullptr, 128 + SIGPIPE, false, true},
                    WayOut{"Sigkill", SIGKILL, nullptr, 128 + SIGKILL, false, true}),
    [](const testing::TestParamInfo<WayOut>& testCase) {
      return std::string(testCase.param.what);
    });

// The state letter of a process in /proc/PID/stat ('T' when stopped).
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

TEST(Terminal, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  const pid_t started = run.ProgramPid();
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  const std::string tty =
      Trimmed(run.Terminal().Run({"display-message", "-p", "-t", "test", "#{pane_tty}"}).out);
  const auto modes = [&] { return Trimmed(RunProcess({"/bin/stty", "-g", "-F", tty}).out); };
  const auto shows = [&](const char* flag) {
    return Trimmed(run.Terminal().Run({"display-message", "-p", "-t", "test", flag}).out);
  };

  // Stopped, as a shell's job: the terminal's modes and its main screen are the user's again.
  ASSERT_EQ(kill(started, SIGTSTP), 0);
  EXPECT_TRUE(
      WaitUntil([&] { return ProcessState(program) == 'T' && ProcessState(started) == 'T'; }));
  EXPECT_EQ(modes(), run.ModesBefore());
  EXPECT_EQ(shows("#{alternate_on}"), "0");
  EXPECT_EQ(shows("#{cursor_flag}"), "1");

  // Continued: raw mode and the chart again, and a key acts at once (a cooked terminal would
  // hold it back, and show it, until Enter).
  ASSERT_EQ(kill(started, SIGCONT), 0);
  EXPECT_TRUE(WaitUntil([&] { return shows("#{alternate_on}") == "1"; }));
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  EXPECT_NE(modes(), run.ModesBefore());
  run.Terminal().Keys({"Space"});
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) { return p.RowStartsWith(1, "ScreenFont, the programs' own font"); },
      &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

// The bytes a process has written, by the kernel's count.
uint64_t BytesWritten(pid_t pid) {
  const std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
  const size_t at = io.find("wchar: ");
  return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + 7, nullptr, 10);
}

// On a terminal larger than the screen the screen sits in its middle; while it does not change
// nothing at all is written to the terminal.
TEST(Terminal, TheScreenSitsCentredAndNothingIsWrittenWhileItStaysTheSame) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 31);
  ASSERT_NO_FATAL_FAILURE(StartTheChart(run));
  const Pane whole = run.Terminal().CaptureWhole();
  // 100 - 80 = 20 columns, 10 on each side; 31 - 25 = 6 rows, 3 above.
  EXPECT_EQ(whole.Text(11, 4, 27), "The adapter's built-in font") << whole.raw;
  EXPECT_EQ(whole.Text(1, 4, 10), std::string(10, ' ')) << whole.raw;
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  const uint64_t before = BytesWritten(program);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(BytesWritten(program), before);
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
}

// Ctrl+Z in a shell's job: the job stops and the shell has its terminal; `fg` brings the
// screen back as it was (the program never saw the key); `bg` leaves it stopped, waiting for
// the terminal, and one `fg` then brings it back.
TEST(Terminal, CtrlZSuspendsAsAJobAndFgRedraws) {
  REQUIRE_TOOL("tmux");
  REQUIRE_TOOL("bash");
  Tmux tmux("env -i PATH=/usr/bin:/bin TERM=screen COLORTERM=truecolor bash --norc --noprofile",
            100, 30);
  ASSERT_TRUE(tmux.Started()) << tmux.StartError();
  tmux.Type("PS1='P$ '; unset DISPLAY WAYLAND_DISPLAY");
  tmux.Keys({"Enter"});
  tmux.Type(std::string(GLYPHCHART_BINARY) + " --terminal");
  tmux.Keys({"Enter"});
  Pane pane;
  ASSERT_TRUE(tmux.WaitFor(ShowsChart, &pane)) << pane.raw;
  const auto alternate = [&] {
    return Trimmed(tmux.Run({"display-message", "-p", "-t", "test", "#{alternate_on}"}).out);
  };
  const auto stoppedAtThePrompt = [&](const Pane& p) {
    return alternate() == "0" && p.Contains("Stopped") && p.rows.size() > 0 && p.Contains("P$ ");
  };
  tmux.Keys({"C-z"});
  ASSERT_TRUE(tmux.WaitFor(stoppedAtThePrompt, &pane)) << pane.raw;
  tmux.Type("fg");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(ShowsChart, &pane)) << pane.raw;
  EXPECT_EQ(alternate(), "1");

  tmux.Keys({"C-z"});
  ASSERT_TRUE(tmux.WaitFor(stoppedAtThePrompt, &pane)) << pane.raw;
  tmux.Run({"clear-history", "-t", "test"});
  tmux.Type("clear; bg");
  tmux.Keys({"Enter"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(alternate(), "0") << "the program took the terminal from the background";
  tmux.Type("fg");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor(ShowsChart, &pane)) << pane.raw;
  tmux.Keys({"Escape"});
  ASSERT_TRUE(
      tmux.WaitFor([&](const Pane& p) { return alternate() == "0" && p.Contains("P$"); }, &pane))
      << pane.raw;
  tmux.Type("echo status=$?");
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.WaitFor([](const Pane& p) { return p.Contains("status=0"); }, &pane))
      << pane.raw;
}

class TerminalGuardKilled : public testing::TestWithParam<int> {};

// The guard killed outright or aborted: the program's process ends with it at once, gives the
// terminal back, and draws nothing after.
TEST_P(TerminalGuardKilled, EndsTheProgramAndNothingIsDrawnAfter) {
  REQUIRE_TOOL("tmux");
  const int signal = GetParam();
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  ASSERT_NO_FATAL_FAILURE(StartTheChart(run));
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(run.ProgramPid(), signal), 0);
  EXPECT_EQ(run.WaitForExit(), 128 + signal);
  const auto start = Clock::now();
  EXPECT_TRUE(WaitUntil([&] {
    const char state = ProcessState(program);
    return state == 'Z' || state == '?';
  }));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Pane pane;
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_FALSE(pane.Contains("built-in font")) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
  EXPECT_EQ(
      Trimmed(run.Terminal().Run({"display-message", "-p", "-t", "test", "#{alternate_on}"}).out),
      "0");
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalGuardKilled, testing::Values(SIGKILL, SIGABRT),
                         [](const testing::TestParamInfo<int>& testCase) {
                           return std::string(sigabbrev_np(testCase.param));
                         });

// Narrower than the screen, the last screen would wrap into a mess: none is left, and no "^C".
TEST(Terminal, ABreakOnATerminalTooNarrowLeavesNoScreenBehind) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 70, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(
      run.Terminal().WaitFor([](const Pane& p) { return p.Contains("needs a terminal"); }, &pane))
      << pane.raw;
  run.Terminal().Keys({"C-c"});
  EXPECT_EQ(run.WaitForExit(), 255) << run.Stderr();
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_FALSE(pane.Contains("^C")) << pane.raw;
  EXPECT_FALSE(pane.Contains("any key")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(2, "PROMPT")) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

TEST(Terminal, ATerminalTooSmallShowsANoticeThatFitsAndHoldsKeysBack) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 40, 20);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  const auto notice = [](const std::vector<std::string>& lines, int columns) {
    return [lines, columns](const Pane& p) {
      for (size_t row = 0; row < lines.size(); ++row) {
        if (p.Text(1, row + 1, size_t(columns)) !=
            lines[row] + std::string(size_t(columns) - lines[row].size(), ' ')) {
          return false;
        }
      }
      return !p.Contains("adapter");
    };
  };
  Pane pane;
  // Broken between words to fit 40 columns.
  ASSERT_TRUE(run.Terminal().WaitFor(
      notice({"glyphchart needs a terminal of at least", "80 x 24 (this one is 40 x 20)", ""}, 40),
      &pane))
      << pane.raw;
  // A key shows the next font, but not while the notice hides it. The program has taken the key
  // once the bytes its process read have grown (it reads nothing else meanwhile); a key with no
  // escape to wait out is dropped as it is read, before the resize can take the notice away.
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  const auto bytesRead = [&] {
    return BytesReadIn(ReadFile("/proc/" + std::to_string(program) + "/io"));
  };
  const uint64_t readBefore = bytesRead();
  run.Terminal().Type("x");
  ASSERT_TRUE(WaitUntil([&] { return bytesRead() > readBefore; })) << "the key was never read";
  run.Terminal().Resize(100, 30);
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << "the held-back key acted\n" << pane.raw;
  EXPECT_EQ(pane.Text(3, 8, 10), "4x   @  A ");
  run.Terminal().Resize(79, 24);
  ASSERT_TRUE(run.Terminal().WaitFor(
      notice({"glyphchart needs a terminal of at least 80 x 24 (this one is 79 x 24)", ""}, 79),
      &pane))
      << pane.raw;
  run.Terminal().Resize(80, 25);  // the whole screen
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(25, "any key: next font   Esc: end")) << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

TEST(Terminal, EightyByTwentyFourShowsTwentyFourRowsWithoutANotice) {
  REQUIRE_TOOL("tmux");
  PaneRun run(GLYPHCHART_BINARY, {}, 80, 24);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  EXPECT_EQ(pane.Text(3, 8, 10), "4x   @  A ");
  EXPECT_FALSE(pane.Contains("needs a terminal")) << pane.raw;
  // The next font changes the chart's rows: its title row stays in view.
  run.Terminal().Keys({"Space"});
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) { return p.RowStartsWith(1, "ScreenFont, the programs' own font"); },
      &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

struct DepthCase {
  const char* what;
  std::vector<std::string> environment;
  std::vector<std::string> present;  // SGR forms tmux keeps of what the program sent
  std::vector<std::string> absent;
};

void PrintTo(const DepthCase& depth, std::ostream* out) {
  *out << depth.what;
}

class TerminalColourDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(TerminalColourDepth, FollowsTheEnvironment) {
  REQUIRE_TOOL("tmux");
  const DepthCase& depth = GetParam();
  PaneRun run(GLYPHCHART_BINARY, {}, 100, 30);
  run.SetEnvironment(depth.environment);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor(ShowsChart, &pane)) << pane.raw;
  for (const std::string& form : depth.present) {
    EXPECT_NE(pane.raw.find(form), std::string::npos) << form.substr(1) << "\n" << pane.raw;
  }
  for (const std::string& form : depth.absent) {
    EXPECT_EQ(pane.raw.find(form), std::string::npos) << form.substr(1) << "\n" << pane.raw;
  }
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
}

// The chart's title is colour 11 (light cyan), its row labels colour 3 (cyan).
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalColourDepth,
    testing::Values(
        DepthCase{"TrueColour",
                  {"COLORTERM=truecolor", "TERM=xterm-256color"},
                  {"38;2;85;255;255m", "38;2;0;170;170m"},
                  {"38;5;"}},
        DepthCase{"TwentyFourBit", {"COLORTERM=24bit", "TERM=xterm"}, {"38;2;85;255;255m"}, {}},
        DepthCase{
            "Cube256", {"COLORTERM=", "TERM=xterm-256color"}, {"38;5;87m", "38;5;37m"}, {"38;2;"}},
        DepthCase{"Ansi16", {"COLORTERM=", "TERM=xterm"}, {"[96m", "[36m"}, {"38;2;", "38;5;"}}),
    [](const testing::TestParamInfo<DepthCase>& testCase) {
      return std::string(testCase.param.what);
    });

// ---------------------------------------------------------------------------------------------
// tessera: browse, view, scroll, leave

// 60 rows: "row NN" in yellow, then a blue block, so the colours of the picture can be read.
std::string TallPicture() {
  std::string picture;
  for (int row = 1; row <= 60; ++row) {
    char line[64];
    std::snprintf(line, sizeof line, "\x1b[1;33mrow %02d\x1b[0m  \x1b[44m    \x1b[0m\r\n", row);
    picture += line;
  }
  return picture;
}

std::string TopRow(const Pane& pane) {
  return pane.Text(1, 1, 6);
}

// The browser's fixtures: a piece with a SAUCE record, and the tall picture.
void WriteBrowsedPieces(const PaneRun& run) {
  WriteFile(run.RunDirectory() / "ALPHA.ANS",
            "alpha\r\n\x1a" + SauceRecord("Alpha Title", "Tester"));
  WriteFile(run.RunDirectory() / "TALL.ANS", TallPicture());
}

// Enter on the tall picture: its automatic pass runs down and back to its top.
void WatchThePass(const PaneRun& run, Pane& pane) {
  run.Terminal().Keys({"Enter"});
  ASSERT_TRUE(run.Terminal().WaitForMoment(
      [](const Pane& p) { return TopRow(p).starts_with("row ") && TopRow(p) != "row 01"; }, &pane))
      << pane.raw;
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return TopRow(p) == "row 01"; }, &pane))
      << pane.raw;
}

// The browser, a picture's pass, scrolling and the exit title, on a terminal larger than the
// screen and on one of 80 x 24, which shows the screen's first 24 rows.
struct BrowseSize {
  const char* what;
  int columns;
  int rows;
};

void PrintTo(const BrowseSize& size, std::ostream* out) {
  *out << size.what;
}

class TerminalTessera : public testing::TestWithParam<BrowseSize> {};

TEST_P(TerminalTessera, BrowsesViewsScrollsAndLeavesItsTitleBehind) {
  REQUIRE_TOOL("tmux");
  const BrowseSize& size = GetParam();
  // The last of the screen's 25 rows that the terminal shows.
  const size_t lastRow = size_t(std::min(size.rows, 25));
  PaneRun run(TESSERA_BINARY, {}, size.columns, size.rows);
  fs::create_directory(run.RunDirectory() / "SUB");
  WriteBrowsedPieces(run);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();

  // The catalogue: "..", SUB, ALPHA.ANS, TALL.ANS, then the drives, on rows 15 to 21.
  Pane pane;
  ASSERT_TRUE(
      run.Terminal().WaitFor([](const Pane& p) { return p.Text(4, 17, 9) == "ALPHA.ANS"; }, &pane))
      << pane.raw;
  EXPECT_FALSE(pane.Contains("needs a terminal")) << pane.raw;
  EXPECT_EQ(pane.Text(4, 15, 2), "..");
  EXPECT_EQ(pane.Text(4, 16, 19), "SUB             d1R");
  EXPECT_EQ(pane.Text(20, 17, 11), "Alpha Title");
  EXPECT_EQ(pane.Text(57, 17, 6), "Tester");
  EXPECT_EQ(pane.Text(4, 18, 8), "TALL.ANS");
  EXPECT_EQ(pane.At(4, 15).foreground, kWhite);  // the cursor's row
  EXPECT_EQ(pane.At(4, 16).foreground, kGrey);
  EXPECT_EQ(pane.At(4, 17).background, Expand(0, 0, 0));

  run.Terminal().Keys({"Down", "Down", "Down"});
  ASSERT_TRUE(
      run.Terminal().WaitFor([](const Pane& p) { return p.At(4, 18).foreground == kWhite; }, &pane))
      << pane.raw;
  EXPECT_EQ(pane.At(4, 15).foreground, kGrey);

  // The automatic pass runs down the picture and back to its top.
  ASSERT_NO_FATAL_FAILURE(WatchThePass(run, pane));
  EXPECT_EQ(pane.At(1, 1).foreground, kYellow);
  EXPECT_EQ(pane.At(9, 1).background, kBlue);
  char rowLabel[8];
  std::snprintf(rowLabel, sizeof rowLabel, "row %02zu", lastRow);
  EXPECT_EQ(pane.Text(1, lastRow, 6), rowLabel);

  // End shows the bottom, Home the top, and Down sets the view moving by a row.
  run.Terminal().Keys({"End"});
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return TopRow(p) == "row 36"; }, &pane))
      << pane.raw;
  std::snprintf(rowLabel, sizeof rowLabel, "row %02zu", 35 + lastRow);
  EXPECT_EQ(pane.Text(1, lastRow, 6), rowLabel);
  EXPECT_EQ(pane.At(1, lastRow).foreground, kYellow);
  run.Terminal().Keys({"Home"});
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return TopRow(p) == "row 01"; }, &pane))
      << pane.raw;
  run.Terminal().Keys({"Down"});
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return TopRow(p) == "row 02"; }, &pane))
      << pane.raw;

  // Esc goes back to the browser at the same place, Esc there ends the program.
  run.Terminal().Keys({"Escape"});
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) {
        return p.Text(4, 17, 9) == "ALPHA.ANS" && p.At(4, 18).foreground == kWhite;
      },
      &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());

  // The exit title stays below BEFORE: the credit lines in colour 15, the title in colour 8,
  // and the prompt on the title's row 23.
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(2, std::string(tessera::kCreditLine))) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(3, std::string(tessera::kNoticeLine))) << pane.raw;
  EXPECT_EQ(pane.At(1, 2).foreground, kWhite);
  EXPECT_TRUE(pane.RowStartsWith(5, std::string(tessera::TitleText))) << pane.raw;
  for (size_t column = 1; column <= tessera::TitleText.size(); ++column) {
    EXPECT_EQ(pane.At(column, 5).foreground, kDarkGrey) << column;
  }
  EXPECT_TRUE(pane.RowStartsWith(1 + 23, "PROMPT")) << pane.raw;
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalTessera,
                         testing::Values(BrowseSize{"Larger", 100, 30},
                                         BrowseSize{"EightyByTwentyFour", 80, 24}),
                         [](const testing::TestParamInfo<BrowseSize>& testCase) {
                           return std::string(testCase.param.what);
                         });

// Without a sound device the exit title stays whole on an 80 x 25 terminal: nothing of what
// the sound libraries say reaches it, and one line after it says the run was silent, unless
// the user asked for silence. --mute opens no device at all: SDL's disk driver, which would
// create its file on opening, creates none.
struct SilentRun {
  const char* what;
  std::vector<std::string> environment;  // WORK stands for the pane's work directory
  bool mute;
  bool saysSilent;
  bool opensDevice;
};

void PrintTo(const SilentRun& run, std::ostream* out) {
  *out << run.what;
}

class TerminalSilentRun : public testing::TestWithParam<SilentRun> {};

TEST_P(TerminalSilentRun, LeavesTheExitTitleWholeAndAtMostOneLine) {
  REQUIRE_TOOL("tmux");
  const SilentRun& silent = GetParam();
  PaneRun run(TESSERA_BINARY,
              silent.mute ? std::vector<std::string>{"--mute"} : std::vector<std::string>{}, 80, 25,
              PaneRun::Errors::kToPane);
  const fs::path device = run.Directory() / "work" / "heard.raw";
  std::vector<std::string> environment;
  for (std::string assignment : silent.environment) {
    if (const size_t at = assignment.find("WORK"); at != std::string::npos) {
      assignment.replace(at, 4, (run.Directory() / "work").string());
    }
    environment.push_back(assignment);
  }
  run.SetEnvironment(environment);
  WriteFile(run.RunDirectory() / "ALPHA.ANS", "alpha\r\n");
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return p.Contains("ALPHA.ANS"); }, &pane))
      << pane.raw;
  run.Terminal().Keys({"Escape"});
  EXPECT_EQ(run.WaitForExit(), 0);
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(2, std::string(tessera::kCreditLine))) << pane.raw;
  EXPECT_TRUE(pane.Contains(std::string(tessera::TitleText))) << pane.raw;
  EXPECT_FALSE(pane.Contains("ALSA")) << pane.raw;
  const std::string line = "tessera: no sound device; running silent";
  EXPECT_EQ(pane.Contains(line), silent.saysSilent) << pane.raw;
  if (silent.saysSilent) {
    EXPECT_TRUE(pane.RowStartsWith(24, line)) << pane.raw;
  }
  EXPECT_TRUE(pane.RowStartsWith(silent.saysSilent ? 25 : 24, "PROMPT")) << pane.raw;
  EXPECT_EQ(fs::exists(device), silent.opensDevice);
}

const std::vector<std::string> kNoCard = {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99"};
const std::vector<std::string> kDiskDevice = {"SDL_AUDIODRIVER=disk",
                                              "SDL_DISKAUDIOFILE=WORK/heard.raw"};

INSTANTIATE_TEST_SUITE_P(Table, TerminalSilentRun,
                         testing::Values(SilentRun{"NoCard", kNoCard, false, true, false},
                                         SilentRun{"NoCardMuted", kNoCard, true, false, false},
                                         SilentRun{"Device", kDiskDevice, false, false, true},
                                         SilentRun{"DeviceMuted", kDiskDevice, true, false, false}),
                         [](const testing::TestParamInfo<SilentRun>& testCase) {
                           return std::string(testCase.param.what);
                         });

// A load that never ends (a picture that never reaches its last row, read to its end) still
// ends on SIGTERM or Ctrl+C: after the break's grace period the forced end is honoured inside
// the file reads, where no emulated time passes. What tells the forced end from the load's own
// is how much of the picture was read, since the load would end only at the picture's end.
class TerminalLoadEnd : public testing::TestWithParam<bool> {};

TEST_P(TerminalLoadEnd, WithinTheGracePeriod) {
  REQUIRE_TOOL("tmux");
  const bool byKey = GetParam();
  PaneRun run(TESSERA_BINARY, {"HUGE.ANS"}, 100, 30);
  // The leak check's stop-the-world has crashed at this run's end on a loaded CI machine
  // (the sanitizer's own tracer, before any report); the end's timing is what is tested here.
  run.SetEnvironment({"ASAN_OPTIONS=detect_leaks=0"});
  const fs::path picture = run.RunDirectory() / "HUGE.ANS";
  WriteUnendingPicture(picture, kUnendingPictureBytes);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  const pid_t pid = run.ProgramPid();
  ASSERT_GT(pid, 0);
  const pid_t program = run.ProgramProcess();
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitUntil([&] { return HoldsOpen(program, picture); })) << "the load never began";
  const auto sent = Clock::now();
  if (byKey) {
    run.Terminal().Keys({"C-c"});
  } else {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
  }
  EXPECT_EQ(run.WaitForExit(), 255) << run.Stderr();
  const auto took = Clock::now() - sent;
  EXPECT_GE(took, kBreakGrace) << "ended before the program had its grace period";
  const uint64_t read = run.BytesRead();
  EXPECT_GT(read, 0u) << "the kernel keeps no count of the bytes read";
  EXPECT_LT(read, kUnendingPictureBytes) << "the load ran to the picture's end";
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalLoadEnd, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& way) {
                           return way.param ? "CtrlC" : "Sigterm";
                         });

// ---------------------------------------------------------------------------------------------
// enlist: the form typed in, the file written, the banner left behind

Rgb FadeColour(int colour) {
  return Expand(enlist::FadePalette[colour * 3], enlist::FadePalette[colour * 3 + 1],
                enlist::FadePalette[colour * 3 + 2]);
}

TEST(Terminal, EnlistTakesTheTypedFormAndLeavesItsBannerBehind) {
  REQUIRE_TOOL("tmux");
  PaneRun run(ENLIST_BINARY, {}, 100, 30);
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  // The title screen: its logo of "$" on rows 10 to 16.
  ASSERT_TRUE(run.Terminal().WaitFor(
      [](const Pane& p) {
        for (size_t row = 10; row <= 16; ++row) {
          if (p.Text(25, row, 33).find('$') != std::string::npos) return true;
        }
        return false;
      },
      &pane))
      << pane.raw;

  // The key that ends the title screen is the alias's first letter.
  run.Terminal().Type("x");
  const std::array<std::string, 8> answers = {
      "xenix", "Ada Lovelace", "555-0100", "ansi art", "and tunes", "7", "none", "old crew"};
  for (size_t i = 0; i < answers.size(); ++i) {
    const enlist::FormField& field = enlist::FormFields[i];
    const std::string typed = i == 0 ? answers[0].substr(1) : answers[i];
    run.Terminal().Type(typed);
    ASSERT_TRUE(run.Terminal().WaitFor(
        [&](const Pane& p) {
          return p.Text(field.InputColumn, field.InputRow, answers[i].size()) == answers[i];
        },
        &pane))
        << "field " << i << "\n"
        << pane.raw;
    if (i + 1 < answers.size()) run.Terminal().Keys({"Enter"});
  }
  // The form as filled in: labels in colour 3, the answers in colour 11 over the dots, the
  // colours as the DAC holds them.
  EXPECT_TRUE(pane.RowStartsWith(12, "   al1as: xenix.....")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(18, "   rat1ng at sk1lls (0-10): 7.")) << pane.raw;
  EXPECT_EQ(pane.At(4, 12).foreground, FadeColour(3));
  EXPECT_EQ(pane.At(11, 12).foreground, FadeColour(11));
  EXPECT_EQ(pane.At(17, 21).foreground, FadeColour(11));
  EXPECT_EQ(pane.At(30, 21).foreground, FadeColour(11));  // a dot of the guide

  run.Terminal().Keys({"Enter"});
  EXPECT_EQ(run.WaitForExit(), 0) << run.Stderr();
  ASSERT_TRUE(run.WaitForPrompt(pane)) << pane.raw;
  EXPECT_EQ(run.ModesAfter(), run.ModesBefore());

  // Once the screen is given back, the launcher names the file the program wrote.
  const std::string written = (fs::canonical(run.RunDirectory()) / "wug.app").string();
  EXPECT_NE(run.Stderr().find("enlist: wrote " + written + "\n"), std::string::npos)
      << run.Stderr();
  const std::string application = ReadFile(run.RunDirectory() / "wug.app");
  EXPECT_NE(application.find("\r\nalias: xenix\r\n"), std::string::npos) << application;
  EXPECT_NE(application.find("\r\nreal name: Ada Lovelace\r\n"), std::string::npos);
  EXPECT_NE(application.find("\r\n   and tunes\r\n"), std::string::npos);
  EXPECT_NE(application.find("\r\npast affilz: old crew\r\n"), std::string::npos);

  // The banner stays in colour 3 of the palette enlist leaves loaded; the prompt goes on row 24.
  EXPECT_TRUE(pane.RowStartsWith(1, "BEFORE")) << pane.raw;
  EXPECT_TRUE(pane.RowStartsWith(2, enlist::ExitBanner())) << pane.raw;
  EXPECT_EQ(pane.At(1, 2).foreground, FadeColour(3));
  EXPECT_TRUE(pane.RowStartsWith(1 + 24, "PROMPT")) << pane.raw;
}

class TerminalPaste : public testing::TestWithParam<size_t> {};

// However long the paste, no key is lost: beyond the typeahead's room the terminal holds it.
TEST_P(TerminalPaste, IntoEnlistsFormArrivesWholeInTheFile) {
  REQUIRE_TOOL("tmux");
  PaneRun run(ENLIST_BINARY, {}, 100, 30);
  const FormPaste paste = FormPasteOfFullAnswers(GetParam());
  ASSERT_GE(paste.Keys(), 2000u);
  ASSERT_GE(paste.Keys(), GetParam());
  WriteFile(run.Directory() / "paste", paste.TerminalBytes());
  ASSERT_TRUE(run.Start()) << run.Terminal().StartError();
  Pane pane;
  ASSERT_TRUE(run.Terminal().WaitFor([](const Pane& p) { return p.Contains("$"); }, &pane))
      << pane.raw;
  // A paste: the whole text at once, as the terminal hands it over.
  run.Terminal().Run({"load-buffer", (run.Directory() / "paste").string()});
  run.Terminal().Run({"paste-buffer", "-r", "-t", "test"});
  // The program takes about a thousand keys a second.
  EXPECT_EQ(run.WaitForExit(kDeadline + std::chrono::milliseconds(5 * paste.Keys())), 0)
      << run.Stderr();
  const std::string application = ReadFile(run.RunDirectory() / "wug.app");
  for (size_t i = 0; i < paste.answers.size(); ++i) {
    const std::string line = std::string(enlist::FormFields[i].FilePrefix) + paste.answers[i];
    EXPECT_NE(application.find("\r\n" + line + "\r\n"), std::string::npos) << "field " << i << "\n"
                                                                           << application;
  }
}

// A paste within the typeahead's 4,096 keys, and one five times as long.
INSTANTIATE_TEST_SUITE_P(Table, TerminalPaste, testing::Values(size_t(0), size_t(20000)));

}  // namespace
