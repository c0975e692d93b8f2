// The launcher around a program: a current directory that the host cannot give (deleted, or with
// a path longer than the host returns) is one line on stderr and a non-zero status, never a
// drive C: that silently starts at the host's root; the help answers under every name people
// give it; an argument that names nothing is said in one line before the run; only a window
// run loads SDL; and
// `./build.sh run` works in the directory it was called from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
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

// ---------------------------------------------------------------------------------------------
// What the host says when enlist could not write wug.app

// enlist's whole form, answered and sent, so that it writes wug.app.
constexpr char kFormKeys[] =
    "+80 'n' +60 'ightowl' Enter 'Rosa Kettle' Enter '555-0147' Enter 'ansi' Enter 'intros' "
    "Enter '8' Enter 'none' Enter 'dust' +60 Enter +400";
constexpr int kUnsupported = 77;  // the child could not make its mount

struct UnwrittenCase {
  const char* what;
  // Sets up the folder enlist runs in: a file system of its own (a tmpfs of `mountBytes`, read-
  // only when `readOnly`), or with something where wug.app would go.
  size_t mountBytes;  // 0: no mount
  bool readOnly;
  void (*inTheWay)(const fs::path& app);
  const char* line;  // the host's line, after "enlist: wug.app not written: "
  bool fileLeft;     // whether anything named wug.app is there afterwards
};

void PrintTo(const UnwrittenCase& c, std::ostream* out) {
  *out << c.what;
}

class LauncherUnwritten : public testing::TestWithParam<UnwrittenCase> {};

// The run in a child process with a mount namespace of its own; what it saw comes back in a
// file: the exit status, whether wug.app is left, then the run's stderr.
TEST_P(LauncherUnwritten, SaysWhyInOneLineAndLeavesNoEmptyFile) {
  const UnwrittenCase& c = GetParam();
  TempDir dir;
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  const fs::path report = dir / "report";
  const pid_t child = fork();
  if (child == 0) {
    if (c.mountBytes > 0) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", folder.c_str(), "tmpfs", 0,
                ("size=" + std::to_string(c.mountBytes)).c_str()) != 0) {
        _exit(kUnsupported);
      }
      if (!c.readOnly) {
        // Fill it, so that nothing more fits.
        std::ofstream(folder / "filler") << std::string(c.mountBytes, 'x');
      } else if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        _exit(kUnsupported);
      }
    }
    if (c.inTheWay != nullptr) c.inTheWay(folder / "wug.app");
    const ProcessResult run = RunProcess(
        {ENLIST_BINARY, "--headless", "--max-frames", "5000", "--keys", kFormKeys}, folder);
    std::error_code ignored;
    const bool left =
        fs::symlink_status(folder / "wug.app", ignored).type() != fs::file_type::not_found;
    std::ofstream(report) << run.exitCode << "\n" << left << "\n" << run.err;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kUnsupported) {
    GTEST_SKIP() << "no mount namespace of its own here";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream saw(ReadFile(report));
  int exitCode = 0;
  bool left = false;
  saw >> exitCode >> left;
  saw.ignore();
  const std::string err((std::istreambuf_iterator<char>(saw)), std::istreambuf_iterator<char>());
  // The program's own end is as it was: its run-time error.
  EXPECT_NE(exitCode, 0);
  const std::string line = std::string("enlist: wug.app not written: ") + c.line + "\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("wug.app not written"), err.rfind("wug.app not written")) << err;
  EXPECT_EQ(left, c.fileLeft) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherUnwritten,
    testing::Values(
        UnwrittenCase{"ReadOnlyFolder", 1 << 20, true, nullptr, "the folder is read-only", false},
        UnwrittenCase{"FullDisk", 64 << 10, false, nullptr, "the disk is full", false},
        UnwrittenCase{"Fifo", 0, false, [](const fs::path& app) { mkfifo(app.c_str(), 0600); },
                      "a FIFO is in the way", true},
        UnwrittenCase{"Folder", 0, false, [](const fs::path& app) { fs::create_directory(app); },
                      "a folder is in the way", true}),
    [](const testing::TestParamInfo<UnwrittenCase>& testCase) {
      return std::string(testCase.param.what);
    });

// Output that cannot be written, and key scripts that are no scripts: one line, and the exit
// status of the other failures of their kind.
TEST(Launcher, ATraceThatCannotBeWrittenAndAKeyFileThatIsNoScriptAreRefused) {
  TempDir dir;
  const ProcessResult full = RunProcess({TESSERA_BINARY, "--headless", "--max-frames", "200",
                                         "--trace", "/dev/full", "--keys", "+100 Esc"},
                                        dir.Path());
  EXPECT_EQ(full.exitCode, 3) << full.err;
  EXPECT_NE(full.err.find("tessera: cannot write the trace /dev/full: No space left on device\n"),
            std::string::npos)
      << full.err;

  const fs::path big = dir / "big";
  std::ofstream(big) << std::string((2 << 20) + 1, ' ');
  struct Case {
    std::string path;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"/dev/zero", "not a regular file"},
                                         {dir.Path().string(), "not a regular file"},
                                         {big.string(), "longer than 1 MiB"}}) {
    const ProcessResult run =
        RunProcess({TESSERA_BINARY, "--headless", "--keys-file", c.path}, dir.Path());
    EXPECT_EQ(run.exitCode, 2) << c.path;
    EXPECT_EQ(run.err, "tessera: cannot read the key script " + c.path + ": " + c.why + "\n")
        << c.path;
  }
}

}  // namespace
