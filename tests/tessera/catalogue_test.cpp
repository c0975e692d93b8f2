// The directory catalogue over real temporary directories through the DOS layer: the order of
// directories, files and drives, the mask, the 225-row limit, the drive rows and the fallback
// to the start directory.
#include "tessera/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/test_support.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using tessera::FileEntry;
using tessera::Tessera;

// One run of tessera over a temporary drive C:, current in the given host subdirectory.
struct ScanRun {
  // Does not scan: a test first sets the mask, the last drive or the directory and then calls
  // ScanDirectory itself. The start directory is taken here, so a later ChangeDirectory does not
  // move it.
  explicit ScanRun(const TempDir& root, const std::string& current = {})
      : machine(DosOptionsOver(root, current)), tessera(machine) {
    tessera.FileMask = "*.*";
    tessera.LastDrive = 'C';
    tessera.StartDirectory = machine.DosServices().CurrentDirectory();
  }
  pc::Dos& Dos() { return machine.DosServices(); }

  // The catalogue as "D NAME", "F NAME" and "V NAME" lines (directory, file, drive).
  std::vector<std::string> Rows() {
    // A kind without a letter of its own, such as KindSauceFile, comes out as "? " and so fails
    // the comparison with the expected rows.
    std::vector<std::string> rows;
    for (int i = 0; i < tessera.EntryCount; ++i) {
      const FileEntry& entry = tessera.Catalogue[size_t(i)];
      const char* kind = entry.Kind == tessera::KindDirectory ? "D "
                         : entry.Kind == tessera::KindDrive   ? "V "
                         : entry.Kind == tessera::KindFile    ? "F "
                                                              : "? ";
      rows.push_back(kind + entry.Name);
    }
    return rows;
  }

  pc::Machine machine;
  Tessera tessera;
};

void MakeDirs(const TempDir& root, std::initializer_list<const char*> names) {
  // Missing parents are created too, so "ART/SUB" also gives ART. Tests with files in a
  // subdirectory call this before MakeFiles.
  for (const char* name : names) fs::create_directories(root / name);
}
void MakeFiles(const TempDir& root, std::initializer_list<const char*> names) {
  for (const char* name : names) WriteFile(root / name, "art");
}

using Rows = std::vector<std::string>;

// Each group is sorted on its own, so the directory ZZZ stands before the file AAA.ANS. The host's
// readme.txt is listed in upper case, and a drive root has no ".." row.
TEST(ScanDirectory, ARootListsItsDirectoriesThenItsFilesThenTheDrives) {
  TempDir root;
  MakeDirs(root, {"ZZZ", "MID", "ABC"});
  MakeFiles(root, {"AAA.ANS", "readme.txt", "B.ANS"});
  ScanRun run(root);
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(), (Rows{"D ABC", "D MID", "D ZZZ", "F AAA.ANS", "F B.ANS", "F README.TXT",
                              "V A:", "V B:", "V C:"}));
  for (int i = 0; i < run.tessera.EntryCount; ++i) {
    EXPECT_EQ(run.tessera.Catalogue[size_t(i)].Probed, 0) << i;
  }
  for (int i = run.tessera.EntryCount; i < tessera::kCatalogueSlots; ++i) {
    EXPECT_EQ(run.tessera.Catalogue[size_t(i)].Kind, tessera::KindEmpty) << i;
  }
}

// A1 comes before AB because "1" is 31h and "B" is 42h. The names have no extension and still
// match "*.*".
TEST(ScanDirectory, NamesSortByByteValueShorterPrefixFirst) {
  TempDir root;
  MakeFiles(root, {"ABC", "AB", "A1", "B", "A"});
  ScanRun run(root);
  run.tessera.LastDrive = 'B';
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(), (Rows{"F A", "F A1", "F AB", "F ABC", "F B", "V A:", "V B:"}));
}

// The parent row has no reserved place but is sorted among the directories. Three names go before
// it here, which puts it at index 3, so index 0 cannot be taken for "..".
TEST(ScanDirectory, DotDotSortsFirstUnlessANameBeginsBelowTheDot) {
  TempDir root;
  MakeDirs(root, {"ART/SUB", "ART/-DASH", "ART/$CASH", "ART/!BANG", "ART/0NUM"});
  MakeFiles(root, {"ART/PIECE.ANS"});
  ScanRun run(root, "ART");
  tessera::ScanDirectory(run.tessera);
  // "!" 21h, "$" 24h and "-" 2Dh lie below "." 2Eh; "0" 30h above it.
  EXPECT_EQ(run.Rows(), (Rows{"D !BANG", "D $CASH", "D -DASH", "D ..", "D 0NUM", "D SUB",
                              "F PIECE.ANS", "V A:", "V B:", "V C:"}));
}

// OLD.TXT does not match the mask but stays because it is a directory; TWO.TXT is a file and drops
// out.
TEST(ScanDirectory, TheMaskFiltersOnlyFiles) {
  TempDir root;
  MakeDirs(root, {"PICS", "OLD.TXT"});
  MakeFiles(root, {"ONE.ANS", "TWO.TXT", "THREE.ANS"});
  ScanRun run(root);
  run.tessera.FileMask = "*.ANS";
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(),
            (Rows{"D OLD.TXT", "D PICS", "F ONE.ANS", "F THREE.ANS", "V A:", "V B:", "V C:"}));
}

TEST(ScanDirectory, AnEmptyDirectoryStillGetsTheDriveRows) {
  TempDir root;
  MakeDirs(root, {"EMPTY"});
  ScanRun run(root, "EMPTY");
  run.tessera.LastDrive = 'B';
  run.tessera.FileMask = "*.ANS";
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(), (Rows{"D ..", "V A:", "V B:"}));
}

TEST(ScanDirectory, ASearchErrorOtherThanNoMoreFilesEndsThatPhase) {
  TempDir root;
  MakeDirs(root, {"SUB"});
  MakeFiles(root, {"ONE.ANS"});
  ScanRun run(root);
  run.tessera.FileMask = "NOWHERE\\*.*";  // path not found: the file phase adds nothing
  pc::SearchRec rec;
  // Makes sure the mask gives an error and not merely an empty result. The directory and drive
  // rows still appear, so the error ends the file phase alone.
  ASSERT_EQ(run.Dos().FindFirst(run.tessera.FileMask, pc::kAttrReadOnly, rec),
            pc::kDosPathNotFound);
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(), (Rows{"D SUB", "V A:", "V B:", "V C:"}));
}

// The file names a search with the read-only attribute returns, in its order.
std::vector<std::string> SearchOrder(pc::Dos& dos, const std::string& mask) {
  std::vector<std::string> names;
  pc::SearchRec rec;
  // FindNext continues from what FindFirst left in rec, so one record serves the whole loop. Any
  // status but kDosOk ends it, an error as well as the last file; the caller checks the number of
  // names.
  for (int status = dos.FindFirst(mask, pc::kAttrReadOnly, rec); status == pc::kDosOk;
       status = dos.FindNext(rec)) {
    names.push_back(rec.name);
  }
  return names;
}

TEST(ScanDirectory, KeepsTheFirst225SearchResultsInTheOrderDosReturnsThem) {
  TempDir root;
  MakeDirs(root, {"D1", "D2", "D3"});
  // Upper-case host names come before lower-case ones in the search, so the search order is
  // not the name order and the files kept are not simply the first names.
  for (int i = 0; i < 115; ++i) {
    WriteFile(root / ("B" + std::to_string(100 + i) + ".ANS"), "b");
    WriteFile(root / ("a" + std::to_string(100 + i) + ".ans"), "a");
  }
  ScanRun run(root);
  std::vector<std::string> kept = SearchOrder(run.Dos(), "*.*");
  ASSERT_EQ(kept.size(), 230u);
  // Three directories take 3 of the 225 places and leave 222 for files, so the last 8 of the 230
  // found are dropped. The cut comes before the sort, as in the scan.
  kept.resize(222);
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> firstByName = SearchOrder(run.Dos(), "*.*");
  std::sort(firstByName.begin(), firstByName.end());
  firstByName.resize(222);
  // If both lists were equal, a scan that sorted first and cut afterwards would pass as well.
  ASSERT_NE(kept, firstByName) << "the search order must differ from the name order";

  tessera::ScanDirectory(run.tessera);
  Rows expected = {"D D1", "D D2", "D D3"};
  for (const std::string& name : kept) expected.push_back("F " + name);
  for (const char* drive : {"V A:", "V B:", "V C:"}) expected.push_back(drive);
  EXPECT_EQ(run.Rows(), expected);
  // 3 directories + 222 files + 3 drives: the drive rows come on top of the limit of 225.
  EXPECT_EQ(run.tessera.EntryCount, 228);
}

TEST(ScanDirectory, WithAtLeast225SubdirectoriesNoFileRowAppears) {
  TempDir root;
  // One directory more than the limit. Directories are gathered before files and use up all 225
  // places, so ART.ANS finds none.
  for (int i = 0; i < 226; ++i) fs::create_directory(root / ("D" + std::to_string(1000 + i)));
  MakeFiles(root, {"ART.ANS"});
  ScanRun run(root);
  run.tessera.LastDrive = 'Z';
  tessera::ScanDirectory(run.tessera);
  // With drives A: to Z: this makes 251 rows, the last at index 250, still below the highest slot,
  // 255.
  ASSERT_EQ(run.tessera.EntryCount, 225 + 26);
  const Rows rows = run.Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r[0] == 'D'; }), 225);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "F ART.ANS"), 0);
  EXPECT_EQ(rows[225], "V A:");
  EXPECT_EQ(rows.back(), "V Z:");
}

// An empty root leaves the drive rows alone. A: and B: are listed although neither is mounted.
TEST(ScanDirectory, LastDriveBGivesExactlyTwoDriveRows) {
  TempDir root;
  ScanRun run(root);
  run.tessera.LastDrive = 'B';
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.Rows(), (Rows{"V A:", "V B:"}));
}

TEST(ScanDirectory, AfterAFailedChangeListsTheStartDirectoryFilteredByTheMask) {
  TempDir root;
  MakeDirs(root, {"OLD.ANS", "PICS", "ELSE"});
  MakeFiles(root, {"ONE.ANS", "TWO.TXT"});
  TempDir other;
  MakeDirs(other, {"AWAY"});
  ScanRun run(root);  // the start directory is C:\ .
  ASSERT_TRUE(run.Dos().MountDrive('D', other.Path().string()));
  ASSERT_EQ(run.Dos().ChangeDirectory("D:\\AWAY"), pc::kDosOk);  // the drive switched
  run.tessera.FileMask = "*.ANS";
  // Raised by hand in place of a real failed change. In this mode the mask filters directories
  // too: OLD.ANS stays while PICS and ELSE go, unlike in an ordinary scan. The scan clears the
  // flag, so it holds for one scan only.
  run.tessera.DirChangeFailed = true;
  tessera::ScanDirectory(run.tessera);
  EXPECT_FALSE(run.tessera.DirChangeFailed);
  EXPECT_EQ(run.Dos().CurrentDirectory(), "C:\\");
  EXPECT_EQ(run.Rows(), (Rows{"D OLD.ANS", "F ONE.ANS", "V A:", "V B:", "V C:"}));
}

TEST(ScanDirectory, ARescanMakesFreshFileRows) {
  TempDir root;
  MakeFiles(root, {"ONE.ANS"});
  ScanRun run(root);
  tessera::ScanDirectory(run.tessera);
  // The row is given the state a successful probe leaves behind. The rescan has to reset both
  // fields, or the row would count as already read.
  FileEntry& row = run.tessera.Catalogue[0];
  row.Kind = tessera::KindSauceFile;
  row.Probed = 1;
  tessera::ScanDirectory(run.tessera);
  EXPECT_EQ(run.tessera.Catalogue[0].Name, "ONE.ANS");
  EXPECT_EQ(run.tessera.Catalogue[0].Kind, tessera::KindFile);
  EXPECT_EQ(run.tessera.Catalogue[0].Probed, 0);
}

TEST(OpenSlot, MovesTheSlotsAboveUpAndDropsTheLast) {
  TempDir root;
  ScanRun run(root);
  auto& catalogue = run.tessera.Catalogue;
  // Each name is its slot's own index, so after a shift it tells where the contents came from.
  for (int i = 0; i < tessera::kCatalogueSlots; ++i) catalogue[size_t(i)].Name = std::to_string(i);
  tessera::OpenSlot(run.tessera, 3);
  EXPECT_EQ(catalogue[2].Name, "2");
  EXPECT_EQ(catalogue[3].Name, "3");  // keeps its contents until overwritten
  EXPECT_EQ(catalogue[4].Name, "3");
  EXPECT_EQ(catalogue[100].Name, "99");
  EXPECT_EQ(catalogue[255].Name, "254");  // what 255 held is gone
  // No slot lies above 255, so nothing moves and the name is still the "254" from the first call.
  tessera::OpenSlot(run.tessera, 255);
  EXPECT_EQ(catalogue[255].Name, "254");
}

TEST(DriveExists, AsksDosForTheDrivesSizeInAnyCase) {
  TempDir root;
  TempDir stick;
  ScanRun run(root);
  ASSERT_TRUE(run.Dos().MountDrive('E', stick.Path().string()));
  struct Case {
    char letter;
    bool exists;
  };
  // C: comes with the machine and E: was mounted above; A:, B: and D: are absent. "@" is 40h, one
  // below "A", so it is no drive letter and has to give false.
  const Case cases[] = {{'C', true},  {'c', true}, {'A', false}, {'b', false},
                        {'D', false}, {'E', true}, {'e', true},  {'@', false}};
  for (const Case& c : cases) {
    EXPECT_EQ(tessera::DriveExists(run.tessera, c.letter), c.exists) << c.letter;
  }
}

}  // namespace
