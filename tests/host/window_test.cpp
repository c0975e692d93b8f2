// The window front end under Xvfb with SDL's X11 driver: it opens, runs the program with
// paced time, turns SDL events into BIOS keys, and a closed window ends the program as
// Ctrl-Break does.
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
#include <thread>
#include <vector>

#include "host/front_ends.h"
#include "host/real_time.h"
#include "support/test_support.h"
#include "units/console.h"

namespace {

class Xvfb {
 public:
  Xvfb() {
    for (int display = 87; display < 120; ++display) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
      if (std::filesystem::exists(socket)) continue;
      const std::string name = ":" + std::to_string(display);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (std::filesystem::exists(socket)) {
        display_ = name;
        return;
      }
      Stop();
    }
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
                              framesBeforeKeys = machine.FrameNumber();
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

// Ctrl+F8 fades the sound out and, pressed again, back in; the program and its tone go on.
// SDL's disk driver writes what the device plays into a file.
TEST(Window, CtrlF8MutesAndUnmutesTheSound) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  testing_support::TempDir dir;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "heard.raw").c_str(), 1);

  std::atomic<int> stage{0};
  host::ProgramInfo program{"mutetest", "2.0", "", "TEST.EXE", [&](pc::Machine& machine) {
                              units::Console console(machine);
                              console.ToneOn(1000);
                              for (int step = 1; step <= 3; ++step) {
                                console.WaitMs(300);
                                stage = step;
                              }
                              console.NextKey();  // the closed window ends this wait
                            }};
  std::thread driver([&] {
    SDL_Event ctrlF8{};
    ctrlF8.type = SDL_KEYDOWN;
    ctrlF8.key.keysym.sym = SDLK_F8;
    ctrlF8.key.keysym.mod = KMOD_LCTRL;
    for (int step = 1; step <= 2; ++step) {
      while (stage < step) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Push(ctrlF8);
    }
    while (stage < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
  });
  pc::Machine machine;
  host::LaunchOptions options;
  options.rate = host::RateMode::kVga;
  bool available = false;
  const int code = host::RunWindow(machine, options, program, available);
  driver.join();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(available);
  EXPECT_EQ(code, 255);
  const std::string bytes = testing_support::ReadFile(dir / "heard.raw");
  std::vector<int16_t> heard(bytes.size() / 2);
  std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
  // Loud, then a stretch of silence while muted, then loud again.
  constexpr int kLoud = 2000;
  const auto loud = [&](int16_t s) { return std::abs(int(s)) > kLoud; };
  const auto first = std::find_if(heard.begin(), heard.end(), loud);
  const auto last = std::find_if(heard.rbegin(), heard.rend(), loud).base();
  ASSERT_LT(first, last);
  size_t longestSilence = 0;
  size_t silence = 0;
  for (auto it = first; it != last; ++it) {
    silence = *it == 0 ? silence + 1 : 0;
    longestSilence = std::max(longestSilence, silence);
  }
  EXPECT_GT(longestSilence, size_t(48000 / 10)) << "no muted stretch of 100 ms";
  EXPECT_LT(longestSilence, size_t(48000 * 6 / 10)) << "not unmuted again";
}

// A load that never ends (a picture read to its end that never reaches its last row) ends with
// the window: SIGTERM reaches SDL as a closed window, and after the break's grace period the
// forced end is honoured inside the file reads, where no emulated time passes.
TEST(Window, AClosedWindowEndsALoadWithinTheGracePeriod) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  testing_support::TempDir dir;
  testing_support::WriteUnendingPicture(dir / "HUGE.ANS", testing_support::kUnendingPictureBytes);
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(dir.Path().c_str()) != 0) _exit(126);
    execl(TESSERA_BINARY, TESSERA_BINARY, "--window", "HUGE.ANS", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // open, and well into the load
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  constexpr auto kCloseGrace = std::chrono::seconds(2);
  EXPECT_LT(took, kCloseGrace + std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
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
                                machine.AdvanceToNextFrame();
                                reached = machine.FrameNumber();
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
