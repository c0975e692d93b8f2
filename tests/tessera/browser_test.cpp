// The browser through the page: the key table and the moving rules as a table of cases, the
// row text of every kind, Enter on directories, drives and files, Esc, and the lazy probe.
#include "tessera/browser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "support/test_keys.h"
#include "support/test_support.h"
#include "tessera/browser_image.h"
#include "tessera/catalogue.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr pc::Key kLetterA{'a', 0x1E};

// Screen rows count from 1 here, and the list fills rows 15 to 21, seven in all. A row shows
// catalogue entry WindowTop + row - 15, so with WindowTop 7 row 16 shows entry 8.
constexpr int kFirstRow = 15;
constexpr int kLastRow = 21;

std::string FileName(int i) {
  char name[16];
  // Two digits keep name order and number order the same: F02 sorts before F10, while F2 would
  // sort after it. RowName relies on this when it turns a catalogue index straight into a name.
  std::snprintf(name, sizeof name, "F%02d.ANS", i);
  return name;
}

// A run of tessera over a temporary drive C:, scanned and ready to browse; LastDrive "B".
struct Browser {
  explicit Browser(const TempDir& root, const std::string& current = {})
      : machine(DosOptionsOver(root, current)), tessera(machine) {
    // The mask, the last drive and the start directory must be set before the scan, which fills
    // the catalogue that every test begins with. StartDirectory stays at this value when a test
    // moves elsewhere, and it is where Browse ends up when a directory change fails.
    tessera.FileMask = "*.*";
    tessera.LastDrive = 'B';
    tessera.StartDirectory = machine.DosServices().CurrentDirectory();
    tessera::ScanDirectory(tessera);
  }

  void Press(const std::vector<pc::Key>& keys) {
    // ASSERT_TRUE returns without a value, so a function that uses it has to be void. A key that
    // finds no place in the buffer fails the test here, rather than showing up later as a wrong
    // cursor.
    for (const pc::Key& key : keys) ASSERT_TRUE(machine.BiosServices().PushKey(key));
  }
  void Browse(const std::vector<pc::Key>& keys) {
    // All keys are queued before Browse starts and none can be added while it runs, so a list of
    // keys has to end with one that leaves the browser: Esc, or Enter on a file.
    Press(keys);
    tessera::Browse(tessera);
  }

  const uint8_t* Cell(int column, int row) {
    // Columns and rows count from 1, with two bytes per cell and 160 per row: [0] is the
    // character, [1] the attribute. Cell(80, 25) is at 24 * 160 + 79 * 2 = 3998, so its attribute
    // is byte 3999, the last of the page.
    return machine.Bus().Video().Memory() + (row - 1) * 160 + (column - 1) * 2;
  }
  // Characters of a screen row from one column to another, both included.
  std::string Text(int row, int first = 4, int last = 77) {
    const std::string_view page(reinterpret_cast<const char*>(machine.Bus().Video().Memory()),
                                pc::kTextMemoryBytes);
    return PageText(page, row, first, last);
  }
  // The name shown on a list row: the text before the first blank.
  std::string Name(int row) {
    const std::string text = Text(row);
    // A blank row has its first blank at position 0 and gives "", the same answer RowName gives
    // for an index past the end of the catalogue.
    return text.substr(0, text.find(' '));
  }

  // The order of these two members matters: tessera is built on machine, so machine must be
  // constructed first and destroyed last.
  pc::Machine machine;
  tessera::Tessera tessera;
};

// A directory of rows - 2 files F00.ANS, F01.ANS, ... without SAUCE, which with A: and B:
// make a catalogue of the given number of rows.
void MakeRows(const TempDir& root, int rows) {
  for (int i = 0; i < rows - 2; ++i) WriteFile(root / FileName(i), "plain art");
}

// The name catalogue row i shows in a directory made by MakeRows.
std::string RowName(int rows, int i) {
  // With 20 rows, indexes 0 to 17 are files, 18 is A:, 19 is B:, and 20 or more stands for a blank
  // row below the list.
  if (i >= rows) return "";
  if (i == rows - 2) return "A:";
  if (i == rows - 1) return "B:";
  return FileName(i);
}

TEST(Browse, KeysMoveTheCursorAndTheWindow) {
  struct Case {
    const char* what;
    int rows;
    int16_t cursor, top;
    std::vector<pc::Key> keys;
    int16_t cursorAfter, topAfter;
  };
  // The window follows the cursor by the least it can: Down from 6 to 7 passes the last visible
  // entry, so the top becomes 1. PgDn and PgUp move cursor and top by 7 together, each held to its
  // limits: with 10 rows, 5 + 7 is cut to 9 while the top still goes to 7. End puts the top at
  // rows - 7, but not below 0.
  const Case cases[] = {
      {"Down at the window's last row", 20, 6, 0, {kDown}, 7, 1},
      {"Down inside the window", 20, 2, 0, {kDown}, 3, 0},
      {"Down on the last row", 20, 19, 13, {kDown}, 19, 13},
      {"Up at the window's top", 20, 5, 5, {kUp}, 4, 4},
      {"Up on the first row", 20, 0, 0, {kUp}, 0, 0},
      {"PgDn with 20 rows", 20, 3, 0, {kPgDn}, 10, 7},
      {"PgDn with 10 rows", 10, 5, 0, {kPgDn}, 9, 7},
      {"PgDn near the end leaves a blank row", 20, 10, 7, {kPgDn}, 17, 14},
      {"PgUp near the top", 20, 2, 0, {kPgUp}, 0, 0},
      {"PgUp from the second page", 20, 9, 7, {kPgUp}, 2, 0},
      {"End with 5 rows", 5, 1, 0, {kEnd}, 4, 0},
      {"End with 20 rows", 20, 1, 0, {kEnd}, 19, 13},
      {"Home", 20, 15, 10, {kHome}, 0, 0},
      {"a letter moves nothing", 20, 9, 7, {kLetterA}, 9, 7},
      {"a function key moves nothing", 20, 9, 7, {kF1}, 9, 7},
      {"eight Downs", 20, 0, 0, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 8, 2},
      {"a cursor outside the window is brought in", 20, 12, 0, {kLetterA}, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    MakeRows(root, c.rows);
    Browser browser(root);
    ASSERT_EQ(browser.tessera.EntryCount, c.rows);
    // Cursor and top are set directly, so a case can begin in a state that keys alone would not
    // reach, such as cursor 12 with top 0, which is pulled back to entry 6.
    browser.tessera.CursorIndex = c.cursor;
    browser.tessera.WindowTop = c.top;
    std::vector<pc::Key> keys = c.keys;
    keys.push_back(kEsc);
    browser.Browse(keys);

    EXPECT_EQ(browser.tessera.SelectedFile, "*");
    EXPECT_EQ(browser.tessera.CursorIndex, c.cursorAfter);
    EXPECT_EQ(browser.tessera.WindowTop, c.topAfter);
    for (int row = kFirstRow; row <= kLastRow; ++row) {
      const int index = c.topAfter + row - kFirstRow;
      EXPECT_EQ(browser.Name(row), RowName(c.rows, index)) << "row " << row;
      // Just the cursor's row may be bright. Checking all 74 columns of all seven rows also
      // catches a highlight left behind on the row the cursor came from.
      const uint8_t attr = index == c.cursorAfter ? 0x0F : 0x07;
      for (int column = 4; column <= 77; ++column) {
        ASSERT_EQ(browser.Cell(column, row)[1], attr) << "column " << column << " row " << row;
      }
    }
  }
}

TEST(Browse, DrawsOnlyTheListOverTheImage) {
  TempDir root;
  MakeRows(root, 12);
  Browser browser(root);
  // The Down forces a redraw after the first drawing, so the check covers a moved cursor as well
  // as the opening screen.
  browser.Browse({kDown, kEsc});
  const uint8_t* page = browser.machine.Bus().Video().Memory();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row >= kFirstRow && row <= kLastRow && column >= 4 && column <= 77) continue;
      const int at = (row - 1) * 160 + (column - 1) * 2;
      ASSERT_EQ(page[at], tessera::BrowserImage[size_t(at)]) << column << "," << row;
      ASSERT_EQ(page[at + 1], tessera::BrowserImage[size_t(at + 1)]) << column << "," << row;
    }
  }
}

TEST(Browse, ComesBackAtTheSamePlaceOverAFreshImage) {
  TempDir root;
  MakeRows(root, 20);
  Browser browser(root);
  // PgDn takes the cursor from 0 to 7 and the top to 7. Down then moves to 8 inside the window, so
  // entry 8 stands on row 16.
  browser.Browse({kPgDn, kDown, kEsc});
  ASSERT_EQ(browser.tessera.CursorIndex, 8);
  // Wiping the whole page, 80 * 25 * 2 bytes, means that whatever is found on it later was drawn
  // by the second Browse.
  std::fill_n(browser.machine.Bus().Video().Memory(), 4000, uint8_t(0));  // the viewer's picture
  browser.Browse({kEsc});
  EXPECT_EQ(browser.tessera.CursorIndex, 8);
  EXPECT_EQ(browser.tessera.WindowTop, 7);
  EXPECT_EQ(browser.Name(16), "F08.ANS");
  EXPECT_EQ(browser.Cell(1, 1)[0], tessera::BrowserImage[0]);
  EXPECT_EQ(browser.Cell(80, 25)[1], tessera::BrowserImage[3999]);
}

TEST(Browse, RowTextShowsTagsAndSauceFields) {
  TempDir root;
  fs::create_directory(root / "ART");
  WriteFile(root / "ART" / "NIGHT.ANS", std::string(300, 'x') + SauceRecord("night train", "ink"));
  WriteFile(root / "ART" / "PLAIN.TXT", "just text");
  // A SAUCE record is 128 bytes: five of identification, two of version, then 35 of title and 20
  // of author. ZERO therefore starts the title, and the resize fills the rest of the record with
  // zero bytes instead of the usual blanks.
  std::string zeros = "SAUCE00ZERO";
  zeros.resize(128, '\0');
  WriteFile(root / "ART" / "ZERO.ANS", std::string(200, 'x') + zeros);
  Browser browser(root, "ART");
  browser.Browse({kEsc});
  // .., NIGHT.ANS, PLAIN.TXT, ZERO.ANS, A:, B:, and a blank row.
  const std::string dir = browser.Text(15);
  // The 74 characters of a row divide into 16 for the name, 35 for the title, 2 blanks, 20 for the
  // author and 1 blank. Directories and drives put their tag where the title would begin, at
  // offset 16.
  EXPECT_EQ(dir.substr(0, 16), "..              ");
  EXPECT_EQ(dir.substr(16), "d1R" + std::string(55, ' '));
  const std::string night = browser.Text(16);
  EXPECT_EQ(night.substr(0, 16), "NIGHT.ANS       ");
  EXPECT_EQ(night.substr(16, 35), "night train" + std::string(24, ' '));
  EXPECT_EQ(night.substr(51, 2), "  ");
  EXPECT_EQ(night.substr(53, 20), "ink" + std::string(17, ' '));
  EXPECT_EQ(night.substr(73), " ");
  EXPECT_EQ(browser.Text(17), "PLAIN.TXT" + std::string(65, ' '));
  const std::string zero = browser.Text(18);
  EXPECT_EQ(zero.substr(16, 4), "ZERO");
  EXPECT_EQ(zero.substr(20, 31), std::string(31, '\0'));  // zero padding, drawn as glyph 0
  EXPECT_EQ(zero.substr(53, 20), std::string(20, '\0'));
  EXPECT_EQ(browser.Text(19), "A:" + std::string(14, ' ') + "dR1V3" + std::string(53, ' '));
  EXPECT_EQ(browser.Text(21), std::string(74, ' '));
  EXPECT_EQ(browser.Cell(4, 21)[1], 0x07);
}

TEST(Browse, ControlBytesInSauceFieldsActOnTheConsole) {
  TempDir root;
  const std::string body(200, 'x');
  WriteFile(root / "A.ANS", body + SauceRecord("AB\bC", "au"));  // back one, nothing erased
  WriteFile(root / "B.ANS", body + SauceRecord("XY\rZ", "au"));  // to column 1 of the row
  // Four plain files fill entries 2 to 5, which puts Z.ANS at entry 6 and so on row 21, the last
  // of the window.
  for (int i = 0; i < 4; ++i) WriteFile(root / FileName(i), "plain");
  WriteFile(root / "Z.ANS", body + SauceRecord("P\nQ", "au"));  // on the last row: one row down
  Browser browser(root);
  ASSERT_EQ(browser.tessera.Catalogue[6].Name, "Z.ANS");
  browser.Browse({kEsc});
  // The title starts at column 20. A and B take 20 and 21, the backspace returns to 21 and C
  // replaces B. Four bytes thus advance only two columns, and the author begins at 55 instead of
  // 57.
  EXPECT_EQ(browser.Text(15, 20, 22), "AC ");
  EXPECT_EQ(browser.Text(15, 55, 57), "au ");  // the author moved one column left with it
  // After the CR the rest of the row text runs on from column 1, over the image's cells.
  EXPECT_EQ(browser.Text(16, 1, 2), "Z ");
  // Z lands on column 1, the other 31 title bytes and the two blanks run through column 34, and
  // the author follows at 35.
  EXPECT_EQ(browser.Text(16, 35, 37), "au ");
  EXPECT_EQ(browser.Text(21, 20, 20), "P");
  // The line feed keeps the column: P is at column 20 of row 21, so Q comes out at column 21 of
  // row 22, below the list.
  EXPECT_EQ(browser.Text(22, 21, 21), "Q");
}

TEST(Browse, EscLeavesWithAStar) {
  TempDir root;
  MakeRows(root, 4);
  Browser browser(root);
  browser.Browse({kEsc});
  EXPECT_EQ(browser.tessera.SelectedFile, "*");
  EXPECT_FALSE(browser.machine.BiosServices().KeyAvailable());
}

TEST(Browse, EnterOnAFileChoosesItsNameAndStaysInTheDirectory) {
  TempDir root;
  fs::create_directory(root / "ART");
  WriteFile(root / "ART" / "long-host-name.ans", "art");
  WriteFile(root / "ART" / "B.ANS", "art");
  Browser browser(root, "ART");
  // .., B.ANS, LONG-H~1.ANS, A:, B:
  const std::string listed = browser.tessera.Catalogue[2].Name;
  browser.Browse({kDown, kDown, kEnter});
  EXPECT_EQ(browser.tessera.SelectedFile, listed);
  EXPECT_EQ(browser.machine.DosServices().CurrentDirectory(), "C:\\ART");
  EXPECT_EQ(browser.tessera.CursorIndex, 2);
}

TEST(Browse, EnterOnDotDotListsTheParentWithTheCursorOnTheFirstRow) {
  TempDir root;
  fs::create_directories(root / "ART" / "SUB");
  for (int i = 0; i < 9; ++i) WriteFile(root / "ART" / FileName(i), "art");
  WriteFile(root / "TOP.ANS", "art");
  Browser browser(root, "ART");
  browser.tessera.CursorIndex = 0;
  browser.Browse({kEnter, kEsc});
  EXPECT_EQ(browser.machine.DosServices().CurrentDirectory(), "C:\\");
  EXPECT_EQ(browser.tessera.CursorIndex, 0);
  EXPECT_EQ(browser.tessera.WindowTop, 0);
  EXPECT_EQ(browser.Text(15, 4, 22), "ART             d1R");
  EXPECT_EQ(browser.Name(16), "TOP.ANS");
  EXPECT_EQ(browser.Name(17), "A:");
}

TEST(Browse, EnterOnADirectoryListsIt) {
  TempDir root;
  fs::create_directories(root / "ART" / "SUB");
  for (int i = 0; i < 9; ++i) WriteFile(root / FileName(i), "art");
  WriteFile(root / "ART" / "SUB" / "DEEP.ANS", "art");
  Browser browser(root, "ART");
  browser.Browse({kDown, kEnter, kEsc});  // .., SUB
  EXPECT_EQ(browser.machine.DosServices().CurrentDirectory(), "C:\\ART\\SUB");
  EXPECT_EQ(browser.tessera.CursorIndex, 0);
  EXPECT_EQ(browser.Name(15), "..");
  EXPECT_EQ(browser.Name(16), "DEEP.ANS");
}

TEST(Browse, EnterWhereTheChangeFailsListsTheStartDirectoryAfresh) {
  struct Case {
    const char* what;
    int16_t cursor;  // in C:\ART\SUB: .., GONE, X.ANS, A:, B:
  };
  const Case cases[] = {{"a drive that cannot be selected", 3},
                        {"a directory removed since the scan", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    fs::create_directories(root / "ART" / "SUB" / "GONE");
    WriteFile(root / "ART" / "SUB" / "X.ANS", "art");
    WriteFile(root / "ART" / "START.ANS", "art");
    Browser browser(root, "ART");  // the start directory
    // The start directory remains C:\ART while the browser lists C:\ART\SUB, so a fall back to the
    // start can be told apart from staying put.
    ASSERT_EQ(browser.machine.DosServices().ChangeDirectory("SUB"), pc::kDosOk);
    tessera::ScanDirectory(browser.tessera);
    // GONE has to disappear after the scan; removed earlier, it would have no row to press Enter
    // on.
    fs::remove(root / "ART" / "SUB" / "GONE");
    browser.tessera.CursorIndex = c.cursor;
    browser.Browse({kEnter, kEsc});
    EXPECT_EQ(browser.machine.DosServices().CurrentDirectory(), "C:\\ART");
    EXPECT_FALSE(browser.tessera.DirChangeFailed);
    EXPECT_EQ(browser.tessera.CursorIndex, 0);
    EXPECT_EQ(browser.Name(15), "..");
    EXPECT_EQ(browser.Name(16), "SUB");
    EXPECT_EQ(browser.Name(17), "START.ANS");
  }
}

TEST(Browse, EnterOnADriveGoesToThatDrivesCurrentDirectory) {
  TempDir root;
  MakeRows(root, 3);
  TempDir stick;
  fs::create_directory(stick / "PICS");
  WriteFile(stick / "PICS" / "ON.ANS", "art");
  Browser browser(root);
  pc::Dos& dos = browser.machine.DosServices();
  ASSERT_TRUE(dos.MountDrive('D', stick.Path().string()));
  // This leaves PICS as the current directory of D:, and the next line goes back to C:. Entering
  // D: from the list must then arrive in PICS and not in the root.
  ASSERT_EQ(dos.ChangeDirectory("D:\\PICS"), pc::kDosOk);
  ASSERT_EQ(dos.ChangeDirectory("C:\\"), pc::kDosOk);
  browser.tessera.LastDrive = 'D';
  tessera::ScanDirectory(browser.tessera);  // F00.ANS, A:, B:, C:, D:
  browser.Browse({kEnd, kEnter, kEsc});
  EXPECT_EQ(dos.CurrentDirectory(), "D:\\PICS");
  EXPECT_EQ(browser.Name(15), "..");
  EXPECT_EQ(browser.Name(16), "ON.ANS");
}

TEST(BrowseProbe, ARedrawProbesOnlyTheRowsInView) {
  TempDir root;
  for (int i = 0; i < 18; ++i) {
    WriteFile(root / FileName(i),
              std::string(500, 'x') + SauceRecord("title " + std::to_string(i), "a"));
  }
  Browser browser(root);
  browser.Browse({kEsc});
  for (int i = 0; i < 18; ++i) {
    const auto& entry = browser.tessera.Catalogue[size_t(i)];
    // The cursor stays on entry 0, so entries 0 to 6 are in view and the other eleven files must
    // still be unread.
    EXPECT_EQ(entry.Probed, i < 7 ? 1 : 0) << i;
    EXPECT_EQ(entry.Kind, i < 7 ? tessera::KindSauceFile : tessera::KindFile) << i;
  }
  EXPECT_EQ(browser.Text(15, 20, 26), "title 0");
}

TEST(BrowseProbe, ARowScrolledOutAndBackIsNotReadAgain) {
  TempDir root;
  for (int i = 0; i < 18; ++i) {
    WriteFile(root / FileName(i),
              std::string(500, 'x') + SauceRecord("first " + std::to_string(i), "a"));
  }
  Browser browser(root);
  browser.Browse({kEsc});
  // The files change on disk after their rows were probed. If the old titles still show after
  // paging away and back, they came from the catalogue and not from a second read.
  WriteFile(root / FileName(0), std::string(500, 'x') + SauceRecord("second", "a"));
  fs::remove(root / FileName(1));
  browser.Browse({kPgDn, kPgUp, kEsc});
  EXPECT_EQ(browser.tessera.WindowTop, 0);
  EXPECT_EQ(browser.Text(15, 20, 26), "first 0");
  EXPECT_EQ(browser.Text(16, 20, 26), "first 1");
  for (int i = 7; i < 14; ++i) EXPECT_EQ(browser.tessera.Catalogue[size_t(i)].Probed, 1) << i;
  // PgDn shows entries 7 to 13 and nothing beyond, so entry 14 is the first that must remain
  // unprobed.
  EXPECT_EQ(browser.tessera.Catalogue[14].Probed, 0);
}

TEST(BrowseProbe, AFileDeletedAfterTheScanShowsAsAPlainName) {
  TempDir root;
  WriteFile(root / "A.ANS", std::string(500, 'x') + SauceRecord("kept", "a"));
  WriteFile(root / "B.ANS", std::string(500, 'x') + SauceRecord("gone", "a"));
  Browser browser(root);
  fs::remove(root / "B.ANS");
  browser.Browse({kEsc});
  EXPECT_EQ(browser.Text(15, 20, 23), "kept");
  EXPECT_EQ(browser.Text(16), "B.ANS" + std::string(69, ' '));
  EXPECT_EQ(browser.tessera.Catalogue[1].Kind, tessera::KindFile);
  // A failed probe counts as done too, so the missing file is not tried again at each redraw.
  EXPECT_EQ(browser.tessera.Catalogue[1].Probed, 1);
}

}  // namespace
