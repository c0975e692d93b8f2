// The whole of tessera, run headless in a temporary directory with a file on its command line:
// the picture on the page, the screen and the timer given back, and exit code 0.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testing_support;

constexpr uid_t kNobody = 65534;
constexpr const char* kKeys = "+40 dump:page.bin Esc";

// The characters of a row of a page dump, up to the first cell that holds character 0.
std::string DumpRow(const std::string& dump, int row) {
  const std::string text = PageText(dump, row);
  return text.substr(0, text.find('\0'));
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
    std::filesystem::create_directories(dir / "pictures" / "gallery");
    WriteFile(dir / "ART.ANS", "\x1b[1;33mart here\x1b[0m\r\nsecond line\r\n");
    WriteFile(dir / "pictures" / "gallery" / "first.ans", "first\r\n");
    std::string tall;
    for (int line = 1; line <= 60; ++line) tall += "row " + std::to_string(line) + "\r\n";
    WriteFile(dir / "pictures" / "tall.ans", tall);
    WriteFile(dir / "pictures" / "notes.txt", "not art\r\n");
  }

  ProcessResult Tessera(const std::string& argument) {
    return RunHeadless(TESSERA_BINARY, kKeys, dir.Path(), {"--trace", "trace.txt", argument});
  }

  TempDir dir;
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

TEST(TesseraRunUnreadable, AFileThatCannotBeOpenedShowsAClearPageAndEndsNormally) {
  TempDir dir;
  // The program runs as an ordinary user, for whom permissions hold, and writes its dump and
  // trace here.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  WriteFile(dir / "LOCKED.ANS", "never shown\r\n");
  std::filesystem::permissions(dir / "LOCKED.ANS", std::filesystem::perms::none);
  const int code = RunHeadless(TESSERA_BINARY, kKeys, dir.Path(),
                               {"--trace", "trace.txt", "LOCKED.ANS"}, kNobody)
                       .exitCode;
  EXPECT_EQ(code, 0);
  const std::string dump = ReadFile(dir / "page.bin");
  ASSERT_EQ(dump.size(), 65536u);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\0'), 65536);
  const std::string trace = ReadFile(dir / "trace.txt");
  EXPECT_NE(trace.find(" mode 03\n"), std::string::npos);
  EXPECT_NE(trace.find(" cursor-shape 07 08\n"), std::string::npos);
  EXPECT_NE(trace.find(" exit 0\n"), std::string::npos);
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
