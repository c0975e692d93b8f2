// The window front end under Xvfb with SDL's X11 driver: it opens, runs the program with
// paced time, turns SDL events (keys and the wheel) into BIOS keys, names the open file in its
// title, saves screenshots where it was started, keeps the last screen after the program until
// a key, and a closed window ends the program as Ctrl-Break does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/common/front_ends.h"
#include "host/common/real_time.h"
#include "pc/renderer.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"
#include "units/console.h"

namespace {

namespace fs = std::filesystem;

// An X server of its own: Xvfb picks a free display itself and names it on a pipe, so tests
// that start at once never share (and lose) one server.
class Xvfb {
 public:
  Xvfb() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

void Push(const SDL_Event& event) {
  SDL_Event copy = event;
  while (SDL_PushEvent(&copy) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(Window, OpensTakesKeysAndEndsWithTheBreakOfAClosedWindow) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::atomic<int> stage{0};
  std::string typed;
  uint64_t framesBeforeKeys = 0;
  host::ProgramInfo program{"windowtest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              units::Console console(machine);
                              console.ConsoleWrite("waiting for keys");
                              console.WaitMs(200);
                              framesBeforeKeys = machine.Clock().FrameNumber();
                              stage = 1;
                              typed += char(console.NextKey());
                              typed += char(console.NextKey());
                              typed += char(console.NextKey());
                              typed += char(console.NextKey());
                              stage = 2;
                              console.NextKey();  // the closed window ends this wait
                            }};
  std::thread driver([&] {
    while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xC3\xA9");  // é is 82h in code page 437
    Push(text);
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_DOWN;
    Push(down);
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    Push(enter);
    while (stage < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
  });
  pc::Machine machine;
  host::LaunchOptions options;
  options.rate = host::RateMode::kVga;
  bool available = false;
  const auto started = std::chrono::steady_clock::now();
  const int code = host::RunWindow(machine, options, program, available);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  driver.join();
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 255);
  EXPECT_EQ(typed, std::string("\x82\0\x50\r", 4));
  // 200 ms of emulated time took about as long on the host clock.
  EXPECT_GE(framesBeforeKeys, 14u);
  EXPECT_GE(elapsed, std::chrono::milliseconds(190));
}

bool WaitUntilSeconds(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Ctrl+F8 fades the sound out and, pressed again, back in; the program and its tone go on.
// SDL's disk driver writes what the device plays into a file, and each key waits for what the
// one before it should have done to be heard there.
TEST(Window, CtrlF8MutesAndUnmutesTheSound) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  testing_support::TempDir dir;
  const fs::path heardFile = dir / "heard.raw";
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);

  constexpr size_t kMutedStretch = 48000 / 10;  // 100 ms at the device's rate
  std::atomic<bool> driven{false};
  host::ProgramInfo program{"mutetest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              units::Console console(machine);
                              console.ToneOn(1000);
                              while (!driven) console.WaitMs(10);
                              console.NextKey();  // the closed window ends this wait
                            }};
  bool loudAtFirst = false;
  bool mutedStretch = false;
  bool loudAgain = false;
  std::atomic<bool> returned{false};  // no event can reach the window once the run is over
  std::thread driver([&] {
    const auto push = [&](const SDL_Event& event) {
      SDL_Event copy = event;
      while (!returned && SDL_PushEvent(&copy) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    SDL_Event ctrlF8{};
    ctrlF8.type = SDL_KEYDOWN;
    ctrlF8.key.keysym.sym = SDLK_F8;
    ctrlF8.key.keysym.mod = KMOD_LCTRL;
    const auto heardYet = [&](const std::function<bool(const std::vector<int16_t>&)>& done) {
      return WaitUntilSeconds(
                 [&] { return returned || done(testing_support::SamplesIn(heardFile)); }, 60) &&
             !returned;
    };
    loudAtFirst = heardYet([](const std::vector<int16_t>& heard) {
      return testing_support::FindLoud(heard, heard.begin()) != heard.end();
    });
    if (loudAtFirst) {
      push(ctrlF8);
      mutedStretch = heardYet([&](const std::vector<int16_t>& heard) {
        return testing_support::FindSilence(heard, testing_support::FindLoud(heard, heard.begin()),
                                            kMutedStretch) != heard.end();
      });
    }
    if (mutedStretch) {
      push(ctrlF8);
      loudAgain = heardYet([&](const std::vector<int16_t>& heard) {
        const auto silence = testing_support::FindSilence(
            heard, testing_support::FindLoud(heard, heard.begin()), kMutedStretch);
        return silence != heard.end() && testing_support::FindLoud(heard, silence) != heard.end();
      });
    }
    driven = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
  });
  pc::Machine machine;
  host::LaunchOptions options;
  options.rate = host::RateMode::kVga;
  bool available = false;
  const int code = host::RunWindow(machine, options, program, available);
  returned = true;
  driver.join();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 255);
  // Loud, then a stretch of silence while muted, then loud again.
  EXPECT_TRUE(loudAtFirst) << "the tone was never heard";
  EXPECT_TRUE(mutedStretch) << "no muted stretch of 100 ms";
  EXPECT_TRUE(loudAgain) << "not unmuted again";
}

// A load that never ends (a picture read to its end that never reaches its last row) ends with
// the window: SIGTERM reaches SDL as a closed window, and after the break's grace period the
// forced end is honoured inside the file reads, where no emulated time passes. What tells the
// forced end from the load's own is how much of the picture was read, since the load would end
// only at the picture's end.
TEST(Window, AClosedWindowEndsALoadWithinTheGracePeriod) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  testing_support::TempDir dir;
  const fs::path picture = dir / "HUGE.ANS";
  testing_support::WriteUnendingPicture(picture, testing_support::kUnendingPictureBytes);
  const uint64_t readBefore = testing_support::BytesReadByThisProcess();
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(dir.Path().c_str()) != 0) _exit(126);
    execl(TESSERA_BINARY, TESSERA_BINARY, "--window", "HUGE.ANS", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // The window is open once the program runs, and the program is in the load.
  const bool loading =
      WaitUntilSeconds([&] { return testing_support::HoldsOpen(child, picture); }, 60);
  if (!loading) kill(child, SIGKILL);
  const auto sent = std::chrono::steady_clock::now();
  if (loading) {
    EXPECT_EQ(kill(child, SIGTERM), 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto took = std::chrono::steady_clock::now() - sent;
  const uint64_t read = testing_support::BytesReadByThisProcess() - readBefore;
  ASSERT_TRUE(loading) << "the load never began";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  constexpr auto kCloseGrace = std::chrono::seconds(2);
  EXPECT_GE(took, kCloseGrace) << "ended before the program had its grace period";
  EXPECT_GT(read, 0u) << "the kernel keeps no count of the bytes read";
  EXPECT_LT(read, testing_support::kUnendingPictureBytes) << "the load ran to the picture's end";
}

// A paste typed into enlist's window faster than the program reads it (xdotool) arrives whole
// and in order: keys beyond the BIOS's 15 wait in the typeahead.
class WindowPaste : public testing::TestWithParam<size_t> {};

// However long, beyond the typeahead's room the keys wait in SDL's queue and the X server's.
TEST_P(WindowPaste, IntoEnlistsFormArrivesWholeInTheFile) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  const testing_support::FormPaste paste = testing_support::FormPasteOfFullAnswers(GetParam());
  ASSERT_GE(paste.Keys(), 2000u);
  ASSERT_GE(paste.Keys(), GetParam());
  testing_support::TempDir dir;
  // What the program plays goes to a file (SDL's disk driver), where its title music is heard.
  const fs::path heardFile = dir / "heard.raw";
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
    if (chdir(dir.Path().c_str()) != 0) _exit(126);
    execl(ENLIST_BINARY, ENLIST_BINARY, "--window", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  // The window once it is mapped: one that exists but is not yet shown cannot take the focus.
  const testing_support::ProcessResult found =
      testing_support::RunProcess({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible",
                                   "--name", "enlist", "windowfocus", "--sync"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  // The title screen is up once its music, which starts with it, is heard.
  EXPECT_TRUE(WaitUntilSeconds(
      [&] {
        const std::vector<int16_t> heard = testing_support::SamplesIn(heardFile);
        return testing_support::FindLoud(heard, heard.begin()) != heard.end();
      },
      60))
      << "the title music was never heard";
  // Keys by name, a millisecond apart. The erasing alternates Backspace and Ctrl+S (both erase
  // in line input): SDL takes the same key again within 2 ms for the key's auto-repeat, and
  // repeats are dropped while keys wait.
  std::vector<std::string> typing = {"/usr/bin/xdotool", "key", "--delay", "1"};
  for (const auto& piece : paste.pieces) {
    for (char c : piece.text) typing.emplace_back(1, c);
    for (size_t i = 0; i < piece.backspaces; ++i) typing.push_back(i % 2 ? "ctrl+s" : "BackSpace");
    if (piece.enter) typing.push_back("Return");
  }
  const testing_support::ProcessResult typed = testing_support::RunProcess(typing);
  EXPECT_EQ(typed.exitCode, 0) << typed.err;
  // The program ends once the file is written; its last screen stays until a key.
  const auto application = [&] { return testing_support::ReadFile(dir / "wug.app"); };
  EXPECT_TRUE(WaitUntilSeconds(
      [&] { return application().find("past affilz: ") != std::string::npos; }, 120));
  // The window closes on a key once the program's end has come (keys before it are the
  // program's): Esc until it does.
  int status = 0;
  const bool ended = WaitUntilSeconds(
      [&] {
        testing_support::RunProcess({"/usr/bin/xdotool", "key", "Escape"});
        return waitpid(child, &status, WNOHANG) == child;
      },
      30);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  testing_support::ExpectAnswersInTheFile(paste, application());
}

// A paste within the typeahead's 4,096 keys, and one five times as long.
INSTANTIATE_TEST_SUITE_P(Table, WindowPaste, testing::Values(size_t(0), size_t(20000)));

// The environment of an X11 window under a fresh Xvfb, for one test.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  Xvfb xvfb_;
};

// The title of the one window the front end opens, read from the test's own thread: only
// called while the title is not being changed.
std::string WindowTitle() {
  for (Uint32 id = 1; id < 100; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(window);
  }
  return {};
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void PushKeyDown(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = code;
  down.key.keysym.mod = mod;
  Push(down);
}

TEST_F(WindowTest, EachNotchOfTheWheelIsOneUpOrDownKey) {
  std::atomic<int> stage{0};
  std::string typed;
  host::ProgramInfo program{"windowtest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              units::Console console(machine);
                              stage = 1;
                              for (int i = 0; i < 6; ++i) typed += char(console.NextKey());
                            }};
  std::thread driver([&] {
    while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int notches : {1, -2}) {
      SDL_Event wheel{};
      wheel.type = SDL_MOUSEWHEEL;
      wheel.wheel.y = notches;
      wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      Push(wheel);
    }
  });
  pc::Machine machine;
  host::LaunchOptions options;
  options.closeAtEnd = true;  // no key waits at the end
  bool available = false;
  const int code = host::RunWindow(machine, options, program, available);
  driver.join();
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(typed, std::string("\0\x48\0\x50\0\x50", 6));
}

// Ctrl-Break always ends the program; one that reads a file over and over (DOS calls, where
// no emulated time passes and no break is seen) is ended by the window once the break's grace
// period has passed.
TEST_F(WindowTest, CtrlBreakEndsAProgramBusyInDosCallsWithinTheGracePeriod) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "big.ans", std::string(size_t(1) << 20, 'x'));
  std::atomic<int> stage{0};
  host::ProgramInfo program{"windowtest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              pc::TextFile file(machine.DosServices());
                              stage = 1;
                              for (;;) {
                                file.OpenRead("BIG.ANS");
                                while (!file.AtEof()) file.ReadChar();
                              }
                            }};
  std::chrono::steady_clock::time_point sent;
  std::thread driver([&] {
    while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sent = std::chrono::steady_clock::now();
    PushKeyDown(SDLK_PAUSE, KMOD_LCTRL);
  });
  pc::Machine machine(testing_support::DosOptionsOver(dir));
  host::LaunchOptions options;
  options.closeAtEnd = true;  // no key waits at the end
  bool available = false;
  // The program never ends of itself: that the run returns at all is the forced end's doing.
  const int code = host::RunWindow(machine, options, program, available);
  const auto ended = std::chrono::steady_clock::now();
  driver.join();
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 255);
  constexpr auto kCloseGrace = std::chrono::seconds(2);
  EXPECT_GE(ended - sent, kCloseGrace) << "ended before the program had its grace period";
}

TEST_F(WindowTest, TheTitleNamesTheFileReadLastAndTheLastScreenStaysUntilAKey) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "some-long-name.ans", "art\r\n");
  pc::Machine machine;
  const std::string dosPath =
      machine.DosServices().DosPathOfHost((dir / "some-long-name.ans").string()).value_or("");
  ASSERT_TRUE(dosPath.ends_with("\\SOME-L~1.ANS")) << dosPath;
  std::atomic<int> stage{0};
  host::ProgramInfo program{"windowtest", "2.0", "", "TEST.EXE", [&](pc::Machine& running) {
                              units::Console console(running);
                              console.ConsoleWrite("the last screen");
                              pc::TextFile file(running.DosServices());
                              if (file.OpenRead(dosPath) != 0) return;
                              stage = 1;
                              console.NextKey();
                              // Read and closed: still the piece shown, until a folder is listed.
                              file.Close();
                              stage = 2;
                              console.NextKey();
                              pc::SearchRec found;
                              running.DosServices().FindFirst("*.*", 0, found);
                              stage = 3;
                              console.NextKey();
                              console.WaitMs(100);
                            }};
  std::atomic<bool> returned{false};
  bool stayed = false;
  std::string titleWhileOpen;
  std::string titleAfterClose;
  std::string titleAfterListing;
  std::string titleAtTheEnd;
  std::thread driver([&] {
    while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WaitUntil([&] { return WindowTitle() == "windowtest - " + dosPath; });
    titleWhileOpen = WindowTitle();
    PushKeyDown(SDLK_RETURN);
    while (stage < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    titleAfterClose = WindowTitle();
    PushKeyDown(SDLK_RETURN);
    WaitUntil([&] { return WindowTitle() == "windowtest"; });
    titleAfterListing = WindowTitle();
    PushKeyDown(SDLK_RETURN);
    WaitUntil([&] { return WindowTitle() == "windowtest - ended - press a key to close"; });
    titleAtTheEnd = WindowTitle();
    // A modifier alone closes nothing; the window waits for a key.
    PushKeyDown(SDLK_LSHIFT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stayed = !returned;
    PushKeyDown(SDLK_SPACE);
  });
  host::LaunchOptions options;
  bool available = false;
  const int code = host::RunWindow(machine, options, program, available);
  returned = true;
  driver.join();
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(titleWhileOpen, "windowtest - " + dosPath);
  EXPECT_EQ(titleAfterClose, "windowtest - " + dosPath);
  EXPECT_EQ(titleAfterListing, "windowtest");
  EXPECT_EQ(titleAtTheEnd, "windowtest - ended - press a key to close");
  EXPECT_TRUE(stayed);
}

TEST_F(WindowTest, CtrlF5SavesIntoTheStartingDirectoryAndSaysWhere) {
  testing_support::TempDir dir;
  const fs::path start = fs::current_path();
  fs::current_path(dir.Path());
  std::atomic<int> stage{0};
  host::ProgramInfo program{"windowtest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              units::Console console(machine);
                              console.ConsoleWrite("shot");
                              console.WaitMs(100);
                              stage = 1;
                              console.NextKey();
                            }};
  std::thread driver([&] {
    while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PushKeyDown(SDLK_F5, KMOD_LCTRL);
    WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(dir.Path())) {
        if (entry.path().extension() == ".png") return true;
      }
      return false;
    });
    PushKeyDown(SDLK_RETURN);
  });
  host::LaunchOptions options;
  options.closeAtEnd = true;
  pc::Machine machine;
  bool available = false;
  testing::internal::CaptureStderr();
  host::RunWindow(machine, options, program, available);
  const std::string err = testing::internal::GetCapturedStderr();
  driver.join();
  fs::current_path(start);
  ASSERT_TRUE(available);
  fs::path shot;
  for (const auto& entry : fs::directory_iterator(dir.Path())) shot = entry.path();
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(shot.filename().string().starts_with("windowtest-")) << shot;
  const std::string named = (fs::canonical(dir.Path()) / shot.filename()).string();
  EXPECT_NE(err.find("windowtest: saved " + named + "\n"), std::string::npos) << err;
  // The file holds the frame's pixels; only the blinking cursor's cell may have changed since.
  pc::Frame last;
  machine.Bus().Video().CaptureFrame(last);
  std::vector<uint8_t> rgb(pc::kScreenBytes);
  pc::RenderFrame(last, rgb.data());
  const std::vector<uint8_t> saved = testing_support::ReadPngRgb(shot.string());
  ASSERT_EQ(saved.size(), rgb.size());
  int column = -1;
  int row = -1;
  ASSERT_TRUE(last.CursorCell(column, row));
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      const std::size_t at = (std::size_t(y) * pc::kScreenWidth + std::size_t(x)) * 3;
      const bool inCursorCell = x / pc::kDotsPerCharacter == column && y / pc::kCellHeight == row;
      if (!inCursorCell) {
        ASSERT_TRUE(std::equal(rgb.begin() + std::ptrdiff_t(at),
                               rgb.begin() + std::ptrdiff_t(at + 3),
                               saved.begin() + std::ptrdiff_t(at)))
            << x << "," << y;
      }
    }
  }
}

}  // namespace

namespace {

// Locked to the display, the program runs one emulated frame per release, no more.
TEST(RealTimeHost, LockedToTheDisplayEachFrameWaitsForItsRelease) {
  host::RealTimeHost realTime(1.0 / 60);
  realTime.LockToDisplay();
  std::atomic<uint64_t> reached{0};
  host::ProgramInfo program{"locktest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              for (int i = 0; i < 5; ++i) {
                                machine.Clock().AdvanceToNextFrame();
                                reached = machine.Clock().FrameNumber();
                              }
                            }};
  pc::Machine machine;
  realTime.Start(machine, program);
  pc::Frame frame;
  for (uint64_t released = 0; released < 5; ++released) {
    ASSERT_TRUE(
        realTime.WaitFrame(released == 0 ? ~0ull : released, frame, std::chrono::seconds(5)));
    EXPECT_EQ(frame.number, released + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reached.load(), released);  // the frame waits at its start
    realTime.ReleaseFrame();
  }
  EXPECT_EQ(realTime.Join(), 0);
  EXPECT_EQ(reached.load(), 5u);
}

}  // namespace
