// The whole of tessera, run headless in a temporary directory with a file on its command line:
// the picture on the page, the screen and the timer given back, and exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;

constexpr int kRowBytes = 160;
constexpr uid_t kNobody = 65534;
constexpr const char* kKeys = "+40 dump:page.bin Esc";

// A temporary directory with a valid DOS name. The launcher hands the program the DOS form of
// a host path; an alias such as TESSER~1 would depend on the other directories beside it,
// which tests running at the same time add and remove.
class ShortTempDir {
 public:
  ShortTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ShortTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ShortTempDir(const ShortTempDir&) = delete;
  ShortTempDir& operator=(const ShortTempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct TraceLine {
  uint64_t frame = 0;
  std::string event;
  std::string values;
};

std::vector<TraceLine> ReadTrace(const std::filesystem::path& path) {
  std::vector<TraceLine> lines;
  std::istringstream in(ReadFile(path));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    TraceLine line;
    fields >> line.frame >> line.event;
    std::getline(fields >> std::ws, line.values);
    lines.push_back(line);
  }
  return lines;
}

// The characters of a row of a page dump, up to the first cell that holds character 0.
std::string DumpRow(const std::string& dump, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    const size_t at = size_t((row - 1) * kRowBytes + column * 2);
    if (at >= dump.size() || dump[at] == 0) break;
    text += dump[at];
  }
  return text;
}

struct RunCase {
  const char* what;
  const char* argument;
  const char* firstRow;  // of the page while the picture is shown
};

void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.what << ": " << c.argument;
}

class TesseraRun : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
#ifndef TESSERA_BINARY
    GTEST_SKIP() << "tessera is not built";
#endif
    std::filesystem::create_directories(dir / "pictures" / "gallery");
    WriteFile(dir / "ART.ANS", "\x1b[1;33mart here\x1b[0m\r\nsecond line\r\n");
    WriteFile(dir / "pictures" / "gallery" / "first.ans", "first\r\n");
    std::string tall;
    for (int line = 1; line <= 60; ++line) tall += "row " + std::to_string(line) + "\r\n";
    WriteFile(dir / "pictures" / "tall.ans", tall);
    WriteFile(dir / "pictures" / "notes.txt", "not art\r\n");
  }

  testing_support::ProcessResult Tessera(const std::string& argument) {
#ifdef TESSERA_BINARY
    return RunProcess(
        {TESSERA_BINARY, "--headless", "--keys", kKeys, "--trace", "trace.txt", argument},
        dir.Path());
#else
    return {};
#endif
  }

  ShortTempDir dir;
};

TEST_P(TesseraRun, ShowsTheFileAndGivesEverythingBack) {
  const RunCase& c = GetParam();
  const std::filesystem::path before = std::filesystem::current_path();
  const auto result = Tessera(c.argument);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(std::filesystem::current_path(), before);

  // The dump was written in the working directory while the picture was on the page.
  const std::string dump = ReadFile(dir / "page.bin");
  ASSERT_EQ(dump.size(), 65536u);
  EXPECT_EQ(DumpRow(dump, 1), c.firstRow);

  const std::vector<TraceLine> trace = ReadTrace(dir / "trace.txt");
  ASSERT_FALSE(trace.empty());
  auto find = [&](const std::string& event, const std::string& values, size_t from) {
    for (size_t i = from; i < trace.size(); ++i) {
      if (trace[i].event == event && (values.empty() || trace[i].values == values)) return i;
    }
    return trace.size();
  };
  auto findLast = [&](const std::string& event) {
    for (size_t i = trace.size(); i-- > 0;) {
      if (trace[i].event == event) return i;
    }
    return trace.size();
  };
  // The cursor hidden at start-up, then mode 03 and lines 7-8 given back, the timer tick given
  // back by MusicStop, and the end with exit code 0.
  const size_t hidden = find("cursor-shape", "", 0);
  ASSERT_LT(hidden, trace.size());
  EXPECT_EQ(trace[hidden].values.substr(0, 2), "20");
  const size_t mode = findLast("mode");
  ASSERT_LT(mode, trace.size());
  EXPECT_GT(mode, hidden);
  EXPECT_EQ(trace[mode].values, "03");
  const size_t cursor = find("cursor-shape", "07 08", mode);
  EXPECT_LT(cursor, trace.size());
  EXPECT_EQ(findLast("cursor-shape"), cursor);
  EXPECT_LT(find("hook-restore", "", mode), trace.size());
  EXPECT_EQ(trace.back().event, "exit");
  EXPECT_EQ(trace.back().values, "0");
  // No browser and no exit title: nothing is drawn or set after the screen is given back.
  EXPECT_EQ(find("font-load", "", mode), trace.size());
  // The display ends at position 0.
  EXPECT_EQ(find("crtc", "", mode), trace.size());
}

// Runs a program in a directory as an ordinary user, for whom permissions hold; the exit code.
int RunAsNobody(const std::vector<std::string>& argv, const std::filesystem::path& directory) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TesseraRunUnreadable, AFileThatCannotBeOpenedShowsAClearPageAndEndsNormally) {
#ifndef TESSERA_BINARY
  GTEST_SKIP() << "tessera is not built";
#else
  ShortTempDir dir;
  // The program runs as an ordinary user, who writes its dump and trace here.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  WriteFile(dir / "LOCKED.ANS", "never shown\r\n");
  std::filesystem::permissions(dir / "LOCKED.ANS", std::filesystem::perms::none);
  const int code = RunAsNobody(
      {TESSERA_BINARY, "--headless", "--keys", kKeys, "--trace", "trace.txt", "LOCKED.ANS"},
      dir.Path());
  EXPECT_EQ(code, 0);
  const std::string dump = ReadFile(dir / "page.bin");
  ASSERT_EQ(dump.size(), 65536u);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\0'), 65536);
  const std::string trace = ReadFile(dir / "trace.txt");
  EXPECT_NE(trace.find(" mode 03\n"), std::string::npos);
  EXPECT_NE(trace.find(" cursor-shape 07 08\n"), std::string::npos);
  EXPECT_NE(trace.find(" exit 0\n"), std::string::npos);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    SingleFile, TesseraRun,
    ::testing::Values(
        // An existing host path reaches DOS as a full path, longer than 14 characters.
        RunCase{"named directly", "ART.ANS", "art here"},
        RunCase{"named in DOS form", "art.ans", "art here"},
        RunCase{"by a path longer than 14 characters", "PICTURES\\GALLERY\\FIRST.ANS", "first"},
        RunCase{"by a host path", "pictures/gallery/first.ans", "first"},
        RunCase{"by a wildcard matching one file", "PICTURES\\*.ANS", "row 1"},
        RunCase{"by a wildcard in the current directory", "*.ANS", "art here"}),
    [](const ::testing::TestParamInfo<RunCase>& param) {
      std::string name = param.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }, '_');
      return name;
    });

}  // namespace
