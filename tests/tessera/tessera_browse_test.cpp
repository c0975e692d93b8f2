// Whole runs of tessera, headless: browse a directory, open a piece, scroll it, leave it, and
// leave the browser; the exit code is 0 and the host directory is as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Every entry under a directory with its size and its time of last change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    entries[fs::relative(entry.path(), dir).string()] = {size, entry.last_write_time()};
  }
  return entries;
}

struct Dump {
  std::string bytes;
  std::string Text(int row, int first, int last) const { return PageText(bytes, row, first, last); }
  uint8_t Attr(int column, int row) const { return PageAttr(bytes, column, row); }
  // The name on a list row of the browser.
  std::string Name(int row) const {
    const std::string text = Text(row, 4, 15);
    return text.substr(0, text.find(' '));
  }
};

struct WholeRun {
  ProcessResult result;
  std::vector<std::string> trace;
};

WholeRun RunTessera(const fs::path& directory, const std::string& keys, const TempDir& out) {
  WholeRun run;
  run.result = RunHeadless(TESSERA_BINARY, keys, directory,
                           {"--max-frames", "20000", "--trace", (out / "trace.txt").string()});
  run.trace = TraceEvents(out / "trace.txt");
  return run;
}

// The browser's rows for a directory below the root whose names are DOS names already:
// "..", the subdirectories (and packs, which browse as directories), the files, each in name
// order.
std::vector<std::string> ListedNames(const fs::path& directory) {
  std::vector<std::string> dirs, files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const bool pack = entry.path().extension() == ".ZIP";
    (entry.is_directory() || pack ? dirs : files).push_back(entry.path().filename().string());
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  std::vector<std::string> names = {".."};
  names.insert(names.end(), dirs.begin(), dirs.end());
  names.insert(names.end(), files.begin(), files.end());
  return names;
}

TEST(TesseraBrowse, BrowsesTheGalleryViewsAPieceAndLeavesCleanly) {
  const fs::path gallery = fs::path(SOURCE_DIR) / "gallery";
  const std::vector<std::string> names = ListedNames(gallery);
  auto firstFile = std::find_if(names.begin() + 1, names.end(), [&](const std::string& n) {
    return n.ends_with(".ANS");
  });
  ASSERT_NE(firstFile, names.end()) << "the gallery has pieces";
  const int pieceIndex = int(firstFile - names.begin());
  ASSERT_LT(pieceIndex, 7) << "the first piece is on the first page";
  const auto before = Snapshot(gallery);

  TempDir out;
  std::string keys = "+10 dump:" + (out / "browser").string();
  for (int i = 0; i < pieceIndex; ++i) keys += " Down";
  keys += " Enter +900 dump:" + (out / "viewed").string() + " Down Down Down +120 PgUp +60 Esc";
  keys += " +20 dump:" + (out / "back").string() + " Esc";
  const WholeRun run = RunTessera(gallery, keys, out);

  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back(), "exit 0");
  EXPECT_EQ(Snapshot(gallery), before) << "the gallery is left as it was";

  const Dump browser{ReadFile(out / "browser")};
  ASSERT_EQ(browser.bytes.size(), 65536u);
  for (int i = 0; i < 7 && i < int(names.size()); ++i) {
    EXPECT_EQ(browser.Name(15 + i), names[size_t(i)]) << "row " << 15 + i;
  }
  EXPECT_EQ(browser.Text(15, 20, 22), "d1R");
  // A piece of the gallery carries a SAUCE record: its title stands beside the name.
  EXPECT_NE(browser.Text(15 + pieceIndex, 20, 54), std::string(35, ' '));
  EXPECT_EQ(browser.Attr(4, 15), 0x0F);  // the cursor on the first row

  const Dump viewed{ReadFile(out / "viewed")};
  EXPECT_NE(viewed.bytes.substr(0, 4000), browser.bytes.substr(0, 4000)) << "the piece is shown";

  const Dump back{ReadFile(out / "back")};
  EXPECT_EQ(back.Name(15 + pieceIndex), *firstFile) << "the browser comes back at its place";
  EXPECT_EQ(back.Attr(4, 15 + pieceIndex), 0x0F);
  EXPECT_EQ(back.Text(15 + pieceIndex, 20, 54), browser.Text(15 + pieceIndex, 20, 54));
}

TEST(TesseraBrowse, WalksIntoASubdirectoryAndOutAgain) {
  TempDir root;
  fs::create_directories(root / "ART" / "SUB");
  const std::string sauce = SauceRecord("deep piece", "someone");
  WriteFile(root / "ART" / "SUB" / "DEEP.ANS", "\x1b[1;33mdeep\r\n\x1a" + sauce);
  WriteFile(root / "ART" / "TOP.ANS", "top\r\n");
  const auto before = Snapshot(root.Path());

  TempDir out;
  // In C:\...\ART: .., SUB, TOP.ANS. Into SUB, open DEEP.ANS, back, out with "..", Esc.
  const std::string keys =
      "+5 Down Enter +5 dump:" + (out / "sub").string() +
      " Down Enter +400 Esc +5 Home Enter +5 dump:" + (out / "parent").string() + " Esc";
  const WholeRun run = RunTessera(root / "ART", keys, out);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(Snapshot(root.Path()), before);

  const Dump sub{ReadFile(out / "sub")};
  EXPECT_EQ(sub.Name(15), "..");
  EXPECT_EQ(sub.Name(16), "DEEP.ANS");
  EXPECT_EQ(sub.Text(16, 20, 29), "deep piece");
  EXPECT_EQ(sub.Text(16, 57, 63), "someone");
  EXPECT_EQ(sub.Attr(4, 15), 0x0F);

  const Dump parent{ReadFile(out / "parent")};
  EXPECT_EQ(parent.Name(15), "..");
  EXPECT_EQ(parent.Name(16), "SUB");
  EXPECT_EQ(parent.Name(17), "TOP.ANS");
  EXPECT_EQ(parent.Attr(4, 15), 0x0F);
}

}  // namespace
