// The art loader on small files in a real directory: pieces, line ends, form feeds, the end
// of file mark, the row limit, and files that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"
#include "tessera/art_pieces.h"
#include "tessera/art_viewer.h"
#include "tessera/tessera.h"

namespace {

using namespace testing_support;

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests/data/loader";

class ArtLoader : public ::testing::Test {
 protected:
  ArtLoader() { std::filesystem::copy(kFixtures, dir.Path()); }

  void Load(const std::string& name) {
    tessera::ClearPage(machine);
    tessera.SelectedFile = name;
    tessera::LoadArt(tessera);
  }

  // The page clear and the interpreter as the program's start leaves them.
  void StartAfresh() {
    tessera::ClearPage(machine);
    tessera.ansi.ResetParser();
    tessera.ansi.SavedColumn = 0;
    tessera.ansi.SavedRow = 0;
  }

  uint8_t CharAt(int column, int row) { return Cell(column, row)[0]; }
  uint8_t AttrAt(int column, int row) { return Cell(column, row)[1]; }

  // A row as text: "." for a cell nothing was written to, trailing ones left out.
  std::string Row(int row) {
    std::string text;
    for (int column = 1; column <= pc::kColumns; ++column) {
      const uint8_t* cell = Cell(column, row);
      text += cell[0] == 0 && cell[1] == 0 ? '.' : char(cell[0]);
    }
    return text.substr(0, text.find_last_not_of('.') + 1);
  }

  // True when no byte of the page from the start of row on was written.
  bool EmptyFrom(int row) {
    const uint8_t* memory = machine.Bus().Video().Memory();
    for (int at = (row - 1) * pc::kBytesPerRow; at < pc::kTextMemoryBytes; ++at) {
      if (memory[at] != 0) return false;
    }
    return true;
  }

  TempDir dir;
  pc::Machine machine{pc::DosOptions{dir.Path().string(), dir.Path().string()}};
  tessera::Tessera tessera{machine};

 private:
  const uint8_t* Cell(int column, int row) {
    return machine.Bus().Video().Memory() + (row - 1) * pc::kBytesPerRow + (column - 1) * 2;
  }
};

struct FixtureCase {
  const char* file;
  std::vector<std::string> rows;
  uint16_t deepestRow;
};

TEST_F(ArtLoader, DrawsEachFixtureRowByRow) {
  const FixtureCase cases[] = {
      // The loader takes CR LF and a lone CR itself; its line end does not raise DeepestRow.
      {"crlf.ans", {"one two", "three", "four"}, 3},
      // An empty line's CR and LF reach the interpreter, which gives the same empty row.
      {"empty.ans", {"top", "", "", "bottom"}, 4},
      // A lone LF is an ordinary byte: a staircase.
      {"lfonly.ans", {"ab", "..cd", "....ef"}, 4},
      // Form feeds are dropped and never home the cursor.
      {"formfeed.ans", {"abcd", "ef", "gh"}, 3},
      // Nothing after the first 1Ah is read.
      {"eofmark.ans", {"art"}, 1},
      {"eoffirst.ans", {}, 0},
      // 80 characters wrap to the next row; the line end then moves one row further.
      {"line80.ans", {std::string(80, 'X'), "", "next"}, 3},
      {"line100.ans", {std::string(80, 'Y'), std::string(20, 'Y'), "next"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Load(c.file);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Row(int(i) + 1), c.rows[i]) << "row " << i + 1;
    EXPECT_TRUE(EmptyFrom(int(c.rows.size()) + 1));
    EXPECT_EQ(tessera.ansi.DeepestRow, c.deepestRow);
  }
}

TEST_F(ArtLoader, CarriesTheBackgroundAcrossALineEndButNotAcrossAnEmptyLine) {
  Load("backgr.ans");
  EXPECT_EQ(Row(1), "blue");
  EXPECT_EQ(Row(2), "still");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "black");
  for (int column = 1; column <= 4; ++column) EXPECT_EQ(AttrAt(column, 1), 0x17);
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(AttrAt(column, 2), 0x17);
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(AttrAt(column, 4), 0x07);
  EXPECT_EQ(tessera.ansi.DeepestRow, 4);
}

TEST_F(ArtLoader, StartsEachFileAtTheTopInLightGreyOnBlack) {
  tessera.console.CurrentAttr = 0x4E;
  tessera.ansi.AnsiSetCursor(40, 30);
  tessera.ansi.DeepestRow = 99;
  Load("crlf.ans");
  EXPECT_EQ(CharAt(1, 1), 'o');
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(tessera.ansi.DeepestRow, 3);
}

TEST_F(ArtLoader, LeavesTheParserStateOfOneFileToTheNext) {
  WriteFile(dir / "first.ans", "x\x1b[3");
  WriteFile(dir / "second.ans", "1mred");
  Load("FIRST.ANS");
  Load("SECOND.ANS");
  EXPECT_EQ(Row(1), "red");
  EXPECT_EQ(AttrAt(1, 1), 0x04);
}

TEST_F(ArtLoader, AFileOfOneByte) {
  WriteFile(dir / "one.ans", "A");
  Load("ONE.ANS");
  EXPECT_EQ(Row(1), "A");
  EXPECT_TRUE(EmptyFrom(2));
  EXPECT_EQ(tessera.ansi.DeepestRow, 1);
}

TEST_F(ArtLoader, StopsRightAfterTheFirstPieceOnRow255) {
  std::string art;
  for (int line = 1; line <= 300; ++line) art += "line " + std::to_string(line) + "\r\n";
  WriteFile(dir / "tall.ans", art);
  Load("TALL.ANS");
  EXPECT_EQ(Row(1), "line 1");
  EXPECT_EQ(Row(254), "line 254");
  EXPECT_EQ(Row(255), "line ");
  EXPECT_TRUE(EmptyFrom(256));
  EXPECT_EQ(tessera.ansi.DeepestRow, tessera::kRowLimit);
}

TEST_F(ArtLoader, KeepsEveryByteOfARunLongerThanAPiece) {
  // 290 bytes free of blanks and "m", then a colour change: a piece is at most 255 bytes.
  WriteFile(dir / "run.ans", "\x1b[31m" + std::string(290, '#') + "\x1b[32mok\r\n");
  Load("RUN.ANS");
  for (int i = 0; i < 290; ++i) {
    const int column = i % 80 + 1;
    const int row = i / 80 + 1;
    ASSERT_EQ(CharAt(column, row), '#') << "cell " << i;
    ASSERT_EQ(AttrAt(column, row), 0x04) << "cell " << i;
  }
  EXPECT_EQ(Row(4), std::string(50, '#') + "ok");
  EXPECT_EQ(AttrAt(51, 4), 0x02);
  EXPECT_EQ(AttrAt(52, 4), 0x02);
  EXPECT_EQ(tessera.ansi.DeepestRow, 4);
}

TEST_F(ArtLoader, APieceThatFillsUpEndsBeforeTheRowTest) {
  // One line of 20,400 bytes without a blank fills rows 1-255 exactly; the next piece would
  // start on row 256, which the row test forbids, so nothing is written there.
  WriteFile(dir / "wide.ans", std::string(255 * 80, 'w') + std::string(100, 'z'));
  Load("WIDE.ANS");
  EXPECT_EQ(Row(255), std::string(80, 'w'));
  EXPECT_TRUE(EmptyFrom(256));
  EXPECT_EQ(tessera.ansi.DeepestRow, 256);  // the wrap after row 255 counts its new row
}

TEST_F(ArtLoader, AFileThatCannotBeOpenedLoadsNothing) {
  std::filesystem::create_directory(dir / "folder");
  for (const char* name : {"MISSING.ANS", "FOLDER", "NOWHERE\\ART.ANS"}) {
    SCOPED_TRACE(name);
    tessera.console.CurrentAttr = 0x1F;
    tessera.ansi.DeepestRow = 7;
    Load(name);
    EXPECT_TRUE(EmptyFrom(1));
    EXPECT_EQ(tessera.ansi.DeepestRow, 0);
    EXPECT_EQ(tessera.console.CurrentAttr, 0x07);
    EXPECT_EQ(tessera.ansi.CursorColumn, 1);
    EXPECT_EQ(tessera.ansi.CursorRow, 1);
  }
}

// The loader's rules read off the run-time library's byte reader, a byte at a time.
void LoadByteByByte(tessera::Tessera& t) {
  pc::TextFile file(t.machine.DosServices());
  const bool opened = file.OpenRead(t.SelectedFile) == pc::kDosOk;
  t.console.SetForeground(7);
  t.console.SetBackground(0);
  t.ansi.DeepestRow = 0;
  t.ansi.AnsiSetCursor(1, 1);
  if (!opened) return;
  while (!file.AtEof() && t.ansi.DeepestRow < tessera::kRowLimit) {
    std::string piece;
    while (true) {
      const uint8_t ch = file.ReadChar();
      if (ch != '\f') piece += char(ch);
      if (piece.size() == tessera::kChunkBytes || ch == ' ' || ch == 'm' || file.AtEoln()) break;
    }
    t.ansi.AnsiFeedText(piece);
    if (file.AtEoln() && !file.AtEof()) {
      file.SkipLineEnd();
      t.ansi.AnsiNextLine();
    }
  }
  file.Close();
}

// Art of every kind of piece end packed close together, about 100 KiB of it, so that the
// reader's buffer ends in all sorts of places: inside pieces, before a CR, between a CR and
// its LF, after a form feed, inside a run longer than a piece. With `homes` the cursor goes
// home now and then and the picture never reaches the row limit.
std::string DenseArt(uint32_t seed, bool homes) {
  static constexpr const char* kTokens[] = {"ab",     " ",  "m",      "\r",       "\n",
                                            "\r\n",   "\f", "\f\r\n", "\r\r\n\n", "\x1b[1;31m",
                                            "\x1b[4", "4m", "\t",     "\xdb\xdb", "x m"};
  std::string art;
  uint32_t state = seed;
  const auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  };
  while (art.size() < 100 * 1024) {
    const uint32_t pick = next(60);
    if (pick < std::size(kTokens)) {
      art += kTokens[pick];
    } else if (pick == 59) {
      art += std::string(300, 'L');  // longer than a piece
    } else if (homes && pick == 58) {
      art += "\x1b[H";
    } else {
      art += char('a' + next(26));
    }
  }
  return art + "\x1a" + "after the mark\r\n";
}

TEST_F(ArtLoader, GivesThePictureOfAByteAtATimeReadWhereverTheBufferEnds) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    WriteFile(dir / "dense.ans", std::string(seed % 7, 'p') + DenseArt(seed, seed % 3 != 0));
    tessera.SelectedFile = "DENSE.ANS";
    StartAfresh();
    LoadByteByByte(tessera);
    const std::vector<uint8_t> expected(machine.Bus().Video().Memory(),
                                        machine.Bus().Video().Memory() + pc::kTextMemoryBytes);
    const std::vector<int> expectedState = {tessera.ansi.DeepestRow, tessera.ansi.CursorRow,
                                            tessera.ansi.CursorColumn, tessera.ansi.ParserState,
                                            tessera.console.CurrentAttr};
    StartAfresh();
    tessera::LoadArt(tessera);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), machine.Bus().Video().Memory()));
    EXPECT_EQ((std::vector<int>{tessera.ansi.DeepestRow, tessera.ansi.CursorRow,
                                tessera.ansi.CursorColumn, tessera.ansi.ParserState,
                                tessera.console.CurrentAttr}),
              expectedState);
  }
}

TEST(ClearPage, ZeroesAll64KiB) {
  pc::Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  for (int at = 0; at < pc::kTextMemoryBytes; ++at) memory[at] = uint8_t(at | 1);
  tessera::ClearPage(machine);
  for (int at = 0; at < pc::kTextMemoryBytes; ++at) ASSERT_EQ(memory[at], 0) << "byte " << at;
}

}  // namespace
