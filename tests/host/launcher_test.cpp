// The launcher before a program starts: a current directory that the host cannot give (deleted,
// or with a path longer than the host returns) is one line on stderr and a non-zero status,
// never a drive C: that silently starts at the host's root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace
