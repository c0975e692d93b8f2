// The launcher around a program: a current directory that the host cannot give (deleted, or with
// a path longer than the host returns) is one line on stderr and a non-zero status, never a
// drive C: that silently starts at the host's root; the help answers under every name people
// give it; an argument that names nothing is said in one line before the run; only a window
// run loads SDL; and
// `./build.sh run` works in the directory it was called from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Runs enlist headless from inside `enter`'s directory; `leave` runs afterwards from there.
// The test process goes back to where it was.
ProcessResult RunEnlistFrom(const std::function<void()>& enter, const std::function<void()>& leave,
                            const fs::path& trace) {
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  enter();
  // The program itself would only wait for keys until --max-frames ends it.
  const ProcessResult result =
      RunProcess({ENLIST_BINARY, "--headless", "--trace", trace.string(), "--max-frames", "100"});
  leave();
  EXPECT_EQ(fchdir(back), 0);
  close(back);
  return result;
}

void ExpectRefusedBeforeTheStart(const ProcessResult& result, const std::string& reason,
                                 const fs::path& trace) {
  EXPECT_NE(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "enlist: " + reason + "\n");
  EXPECT_FALSE(fs::exists(trace)) << "the program ran";
}

TEST(Launcher, ADeletedCurrentDirectoryIsAnError) {
  TempDir dir;
  fs::create_directory(dir / "gone");
  const ProcessResult result = RunEnlistFrom(
      [&] {
        ASSERT_EQ(chdir((dir / "gone").c_str()), 0);
        ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
      },
      [] {}, dir / "trace");
  ExpectRefusedBeforeTheStart(result,
                              "the current directory no longer exists; change to one "
                              "that does",
                              dir / "trace");
}

TEST(Launcher, ACurrentDirectoryBeyondTheHostsPathLengthIsAnError) {
  TempDir dir;
  const std::string name(200, 'd');
  constexpr int kLevels = 25;  // 5,025 bytes below the temporary directory
  const ProcessResult result = RunEnlistFrom(
      [&] {
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        for (int level = 0; level < kLevels; ++level) {
          ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
          ASSERT_EQ(chdir(name.c_str()), 0);
        }
      },
      [&] {
        // Too deep for a path: taken down level by level from the inside.
        for (int level = 0; level < kLevels; ++level) {
          ASSERT_EQ(chdir(".."), 0);
          ASSERT_EQ(rmdir(name.c_str()), 0);
        }
      },
      dir / "trace");
  ExpectRefusedBeforeTheStart(result,
                              "the current directory's path is longer than the host can give (" +
                                  std::to_string(PATH_MAX) + " bytes)",
                              dir / "trace");
}

TEST(Launcher, HelpAnswersToEachOfItsNames) {
  TempDir dir;
  for (const char* name : {"--help", "-h", "-?"}) {
    const ProcessResult help = RunProcess({TESSERA_BINARY, name}, dir.Path());
    EXPECT_EQ(help.exitCode, 0) << name;
    EXPECT_EQ(help.err, "") << name;
    EXPECT_TRUE(help.out.starts_with("Usage: tessera ")) << name << "\n" << help.out;
  }
  // enlist reads no command line of its own, and its usage line offers none.
  const ProcessResult enlistHelp = RunProcess({ENLIST_BINARY, "--help"}, dir.Path());
  EXPECT_EQ(enlistHelp.exitCode, 0);
  EXPECT_TRUE(enlistHelp.out.starts_with("Usage: enlist [HOST OPTIONS]\n")) << enlistHelp.out;
  // After "--" it is the program's own argument again.
  const ProcessResult asArgument =
      RunHeadless(TESSERA_BINARY, "+60 Esc", dir.Path(), {"--max-frames", "3000", "--", "-h"});
  EXPECT_EQ(asArgument.out, "");
}

// enlist refuses arguments, before "--" or after it, in one line and before anything runs.
TEST(Launcher, EnlistRefusesArguments) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"extra"}, {"--", "extra"}, {"--mute", "extra", "args"}}) {
    std::vector<std::string> argv = {ENLIST_BINARY, "--headless", "--trace",
                                     (dir / "trace").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult run = RunProcess(argv, dir.Path());
    EXPECT_EQ(run.exitCode, 2) << arguments.back();
    EXPECT_EQ(run.err, "enlist: takes no arguments (\"extra\"); see --help\n");
    EXPECT_FALSE(fs::exists(dir / "trace"));
    EXPECT_FALSE(fs::exists(dir / "wug.app"));
  }
  // "--" alone is no argument.
  const ProcessResult run = RunProcess(
      {ENLIST_BINARY, "--headless", "--max-frames", "10", "--keys", "+5", "--"}, dir.Path());
  EXPECT_NE(run.exitCode, 2) << run.err;
}

struct ArgumentCase {
  const char* what;
  const char* argument;
  bool noted;
};

void PrintTo(const ArgumentCase& argumentCase, std::ostream* out) {
  *out << argumentCase.what;
}

class LauncherArgument : public testing::TestWithParam<ArgumentCase> {};

TEST_P(LauncherArgument, NamingNothingIsSaidInOneLineBeforeTheRun) {
  TempDir dir;
  WriteFile(dir / "PIC.ANS", "a picture\r\n");
  fs::create_directory(dir / "sub");
  const ArgumentCase& argumentCase = GetParam();
  const ProcessResult run = RunHeadless(TESSERA_BINARY, "+60 Esc +60 Esc", dir.Path(),
                                        {"--max-frames", "3000", argumentCase.argument});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string line = std::string("tessera: no file or directory \"") + argumentCase.argument +
                           "\"; browsing with it as a mask\n";
  EXPECT_EQ(run.err, argumentCase.noted ? line : "");
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherArgument,
                         testing::Values(ArgumentCase{"Missing", "nosuch.ans", true},
                                         ArgumentCase{"MissingInADirectory", "sub/none.ans", true},
                                         ArgumentCase{"Wildcard", "*.ANS", false},
                                         ArgumentCase{"ExistingFile", "PIC.ANS", false},
                                         ArgumentCase{"ExistingDirectory", "sub", false},
                                         ArgumentCase{"MusicSwitch", "/#", false}),
                         [](const testing::TestParamInfo<ArgumentCase>& testCase) {
                           return std::string(testCase.param.what);
                         });

// SDL and the libraries behind it are loaded only by a run that opens a window (or plays
// sound through SDL): the loader's own list of what it maps shows it.
TEST(Launcher, OnlyAWindowRunLoadsSdl) {
  TempDir dir;
  const ProcessResult headless = RunProcess(
      {"/usr/bin/env", "LD_DEBUG=libs", TESSERA_BINARY, "--headless", "--max-frames", "1"},
      dir.Path());
  EXPECT_NE(headless.err.find("libstdc++"), std::string::npos) << "the loader reports what it maps";
  EXPECT_EQ(headless.err.find("libSDL2"), std::string::npos);
  EXPECT_EQ(headless.err.find("tessera-sdl"), std::string::npos);
  // Without a display the window front end runs and finds none: the module was loaded whole.
  const ProcessResult window = RunProcess(
      {"/usr/bin/env", "LD_DEBUG=libs", "DISPLAY=", "WAYLAND_DISPLAY=", TESSERA_BINARY, "--window"},
      dir.Path());
  EXPECT_EQ(window.exitCode, 2);
  EXPECT_NE(window.err.find("tessera-sdl"), std::string::npos);
  EXPECT_NE(window.err.find("libSDL2"), std::string::npos);
  EXPECT_NE(window.err.find("tessera: no display can be opened"), std::string::npos);
}

// build.sh in a copy of the checkout whose set-up, cmake and program only say where they ran.
TEST(BuildScript, RunWorksInTheCallersDirectory) {
  TempDir top;
  TempDir caller;
  fs::copy_file(fs::path(SOURCE_DIR) / "build.sh", top / "build.sh");
  fs::create_directories(top / "scripts");
  fs::create_directories(top / "build" / "host");
  fs::create_directories(top / "bin");
  const auto script = [](const fs::path& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
  };
  script(top / "scripts" / "setup-debian.sh", "echo \"$*\" >>\"$(dirname \"$0\")/verbs\"\n");
  script(top / "bin" / "cmake", "exit 0\n");
  script(top / "build" / "host" / "tessera", "pwd; for a; do echo \"$a\"; done\n");
  const std::string path = (top / "bin").string() + ":/usr/bin:/bin";
  const std::string callerDir = fs::canonical(caller.Path()).string();
  const std::string topDir = fs::canonical(top.Path()).string();

  const ProcessResult file = RunProcess(
      {"/usr/bin/env", "PATH=" + path, "sh", topDir + "/build.sh", "run", "art/piece.ans"},
      caller.Path());
  EXPECT_EQ(file.exitCode, 0) << file.err;
  EXPECT_EQ(file.out, callerDir + "\nart/piece.ans\n");

  const ProcessResult gallery = RunProcess(
      {"/usr/bin/env", "PATH=" + path, "sh", topDir + "/build.sh", "run"}, caller.Path());
  EXPECT_EQ(gallery.exitCode, 0) << gallery.err;
  EXPECT_EQ(gallery.out, callerDir + "\n" + topDir + "/gallery\n");
  // Each run set up what running needs, and no more.
  EXPECT_EQ(ReadFile(top / "scripts" / "verbs"), "run\nrun\n");
}

}  // namespace
