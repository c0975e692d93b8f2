// Whole runs over packs whose members are in no particular order: the browser's rows and
// titles, the batch's pictures and the line for a member too large to open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int kFirstRow = 15;  // the browser's first list row
constexpr int kRows = 7;
constexpr int kPieces = 40;

// A folder of pieces with SAUCE titles, and zips of it in name order and shuffled.
struct ShuffledPack {
  TempDir root;
  std::vector<std::string> names;
  ShuffledPack() {
    fs::create_directories(root / "ART");
    for (int i = 0; i < kPieces; ++i) {
      const std::string name = "P" + std::to_string(100 + i) + ".ANS";
      WriteFile(root / "ART" / name, "\x1b[1;3" + std::to_string(i % 8) + "m" +
                                         std::string(50 + i, char('A' + i % 26)) + "\x1a" +
                                         SauceRecord("TITLE " + std::to_string(i), "AUTHOR"));
      names.push_back(name);
    }
    EXPECT_EQ(ZipInto(root / "SORTED.ZIP", root / "ART", names), 0);
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    EXPECT_EQ(ZipInto(root / "SHUFFLED.ZIP", root / "ART", names), 0);
  }
};

// Every page of the list, paged through: names, titles and authors.
std::vector<std::string> Listed(const ShuffledPack& pack, const std::string& art) {
  std::string keys = "+20";
  const int pages = kPieces / kRows + 2;
  for (int page = 0; page < pages; ++page) {
    keys += " dump:" + (pack.root / ("page" + std::to_string(page))).string() + " PgDn +5";
  }
  keys += " Esc +10 Esc +10 Esc";
  const ProcessResult run =
      RunHeadless(TESSERA_BINARY, keys, pack.root.Path(), {"--max-frames", "4000", art});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> rows;
  for (int page = 0; page < pages; ++page) {
    const std::string dump = ReadFile(pack.root / ("page" + std::to_string(page)));
    for (int row = kFirstRow; row < kFirstRow + kRows; ++row) {
      rows.push_back(PageText(dump, row, 4));
    }
  }
  return rows;
}

TEST(TesseraCollection, AShuffledZipBrowsesAsTheSortedOne) {
  const ShuffledPack pack;
  const std::vector<std::string> sorted = Listed(pack, "SORTED.ZIP");
  EXPECT_NE(std::find_if(
                sorted.begin(), sorted.end(),
                [](const std::string& row) { return row.find("TITLE 39") != std::string::npos; }),
            sorted.end());
  EXPECT_EQ(Listed(pack, "SHUFFLED.ZIP"), sorted);
  EXPECT_EQ(Listed(pack, "ART"), sorted);
}

// The pictures of a batch over a shuffled pack are those of the folder it was packed from.
TEST(TesseraCollection, ABatchOverAShuffledPackDrawsTheFolder) {
  const ShuffledPack pack;
  const ProcessResult fromFolder =
      RunProcess({TESSERA_BINARY, "--render", (pack.root / "OUT1").string() + "/",
                  (pack.root / "ART").string()});
  ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.err;
  const ProcessResult fromPack =
      RunProcess({TESSERA_BINARY, "--render", (pack.root / "OUT2").string() + "/",
                  (pack.root / "SHUFFLED.ZIP").string()});
  ASSERT_EQ(fromPack.exitCode, 0) << fromPack.err;
  for (int i = 0; i < kPieces; ++i) {
    const std::string name = "P" + std::to_string(100 + i) + ".ANS.png";
    const std::string folder = ReadFile(pack.root / "OUT1" / name);
    ASSERT_FALSE(folder.empty()) << name;
    EXPECT_EQ(ReadFile(pack.root / "OUT2" / "SHUFFLED.ZIP" / name), folder) << name;
  }
}

// A member over 64 MiB opens as the DOS error it always was; after the run, a line names it.
TEST(TesseraCollection, AMemberTooLargeToOpenNamesItself) {
  TempDir root;
  WriteArchive(root / "BIG.ZIP", "zip", {{"HUGE.ANS", std::string((size_t(64) << 20) + 1, ' ')}});
  const ProcessResult run = RunHeadless(TESSERA_BINARY, "+20 Enter +40 Esc +10 Esc +10 Esc",
                                        root.Path(), {"--max-frames", "2000", "BIG.ZIP"});
  EXPECT_NE(run.err.find("BIG.ZIP/HUGE.ANS: not opened: larger than the 64 MiB a member may be"),
            std::string::npos)
      << run.err;
}

}  // namespace
