// The viewer's shell on a fresh machine over a real directory: the start-up's state, the
// command line with its search and split, the single-file path and the screen given back.
#include "tessera/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "support/test_keys.h"
#include "support/test_support.h"
#include "tessera/tessera.h"

namespace {

using namespace testing_support;

// Esc is typed repeatedly rather than once, so a run that reads more than one key before it ends
// still gets them.
constexpr uint64_t kEscEveryFrames = 10;
// Past this frame the typist asks the machine to terminate, so a run that no Esc ends cannot hang
// the test.
constexpr uint64_t kFrameLimit = 500;

// Types Esc now and then, and notes the first row of the page as the first Esc goes in.
class EscTypist : public pc::HostLink {
 public:
  void OnFrameStart(pc::Machine& machine) override {
    const uint64_t frame = machine.Clock().FrameNumber();
    if (frame > kFrameLimit) machine.RequestTerminate();
    if (frame % kEscEveryFrames != 0) return;
    // A flag, not a test for an empty firstRow: a blank first row is also noted just once, and
    // later pages are never appended to it.
    if (!sawPage) {
      const uint8_t* memory = machine.Bus().Video().Memory();
      // A text cell is two bytes, character then attribute, so column * 2 steps over the
      // attributes. The row ends at the first zero character, which is what a cleared cell holds;
      // "art here" therefore stops after eight cells, without trailing blanks.
      for (int column = 0; column < pc::kColumns && memory[column * 2] != 0; ++column) {
        firstRow += char(memory[column * 2]);
      }
      sawPage = true;
    }
    machine.BiosServices().PushKey(kEsc);
  }
  std::string firstRow;
  bool sawPage = false;
};

// A directory that stands for drive C:, with the current directory at its root.
struct Disk {
  // The counts matter to the cases below: the root has one .ans file, so *.ANS finds a single
  // file, and two .asc files, so *.ASC finds several. The folders gallery and one hold a single
  // file each. Another file in any of them can turn a single-file case into a browsing one.
  Disk() {
    std::filesystem::create_directories(dir / "pictures" / "gallery");
    std::filesystem::create_directories(dir / "one");
    WriteFile(dir / "art.ans", "art here\r\n");
    WriteFile(dir / "two1.asc", "two 1\r\n");
    WriteFile(dir / "two2.asc", "two 2\r\n");
    WriteFile(dir / "pictures" / "gallery" / "first.ans", "first\r\n");
    WriteFile(dir / "one" / "only.ans", "only\r\n");
  }
  // The first path becomes drive C:, the second is the host directory the program starts in; with
  // both the same, DOS starts at C:\.
  pc::DosOptions Options() const { return {dir.Path().string(), dir.Path().string()}; }
  TempDir dir;
};

// The machine is declared before tessera because members are initialised in that order and tessera
// is built from the machine.
struct ShellRun {
  explicit ShellRun(const Disk& disk, std::string_view arguments = {}) : machine(disk.Options()) {
    machine.DosServices().SetCommandLine("C:\\TESSERA.EXE", arguments);
  }
  pc::Machine machine;
  tessera::Tessera tessera{machine};
};

TEST(StartUp, WithoutArgumentsPreparesTheBrowser) {
  Disk disk;
  ShellRun run(disk);
  tessera::Tessera& t = run.tessera;
  uint8_t* memory = run.machine.Bus().Video().Memory();
  // The memory and the fields get values that StartUp must replace; otherwise the zeros and
  // defaults checked below could simply be left from construction.
  std::fill(memory, memory + pc::kTextMemoryBytes, uint8_t(0x41));
  t.CursorIndex = 5;
  t.WindowTop = 3;
  t.FileMask = "junk";
  tessera::StartUp(t);
  EXPECT_EQ(t.StartDirectory, "C:\\");
  EXPECT_EQ(t.FileMask, "*.*");
  EXPECT_EQ(t.SavedVideoMode, 3);
  // The high byte of the shape is the cursor's start line, and bit 5 in it (0x20) turns the cursor
  // off.
  EXPECT_EQ(run.machine.BiosServices().CursorShape() >> 8, 0x20);  // hidden
  EXPECT_EQ(t.LastDrive, 'C');
  EXPECT_EQ(t.CursorIndex, 0);
  EXPECT_EQ(t.WindowTop, 0);
  EXPECT_FALSE(t.DirChangeFailed);
  EXPECT_EQ(std::count(memory, memory + pc::kTextMemoryBytes, 0), pc::kTextMemoryBytes);
}

TEST(StartUp, SavesTheDirectoryTheProgramStartedIn) {
  Disk disk;
  pc::Machine machine(
      pc::DosOptions{disk.dir.Path().string(), (disk.dir / "pictures" / "gallery").string()});
  tessera::Tessera t(machine);
  tessera::StartUp(t);
  EXPECT_EQ(t.StartDirectory, "C:\\PICTURES\\GALLERY");
}

TEST(StartUp, ProbesTheUnbrokenRunOfDrivesFromC) {
  struct Case {
    std::vector<char> mounted;
    char lastDrive;
  };
  // The run stops at the first missing letter: with D and F mounted, E is missing and the last
  // drive is D; with only E mounted, D is missing and it stays C.
  const Case cases[] = {{{}, 'C'}, {{'D', 'E'}, 'E'}, {{'D', 'F'}, 'D'}, {{'E'}, 'C'}};
  for (const auto& c : cases) {
    Disk disk;
    ShellRun run(disk);
    for (char letter : c.mounted) {
      ASSERT_TRUE(run.machine.DosServices().MountDrive(letter, (disk.dir / "one").string()));
    }
    tessera::StartUp(run.tessera);
    EXPECT_EQ(run.tessera.LastDrive, c.lastDrive) << c.mounted.size() << " mounted";
  }
}

struct BrowseCase {
  const char* arguments;
  const char* fileMask;
  const char* currentDirectory;
  bool dirChangeFailed;
};

TEST(StartUp, AnArgumentThatIsNotOneFileGivesDirectoryAndMask) {
  // The part up to the last backslash is the directory to change to, the rest is the mask, cut to
  // eight and three characters: VERYLONGNAME.ANSI gives VERYLONG.ANS. Where the directory can't be
  // entered, the mask is still taken, the current directory stays and DirChangeFailed is set.
  const BrowseCase cases[] = {
      {"*.ASC", "*.ASC", "C:\\", false},                   // two files match
      {"*.ASC ART.ANS", "*.ASC", "C:\\", false},           // only the first argument counts
      {"PICTURES\\", "*.*", "C:\\PICTURES", false},        // a directory with its backslash
      {"PICTURES", "PICTURES.*", "C:\\", false},           // the search skips directories
      {"PICTURES\\.ANS", "*.ANS", "C:\\PICTURES", false},  // an empty name becomes *
      {"C:\\PICTURES\\GALLERY\\*.ASC", "*.ASC", "C:\\PICTURES\\GALLERY", false},
      {"MISSING.ANS", "MISSING.ANS", "C:\\", false},
      {"VERYLONGNAME.ANSI", "VERYLONG.ANS", "C:\\", false},
      {"NOWHERE\\ART.ANS", "ART.ANS", "C:\\", true},
      {"X:\\NOWHERE\\ART.ANS", "ART.ANS", "C:\\", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Disk disk;
    ShellRun run(disk, c.arguments);
    tessera::StartUp(run.tessera);
    EXPECT_EQ(run.tessera.FileMask, c.fileMask);
    // Drive number 0 means the current drive, not A:.
    EXPECT_EQ(run.machine.DosServices().CurrentDirectory(0), c.currentDirectory);
    EXPECT_EQ(run.tessera.DirChangeFailed, c.dirChangeFailed);
    // The start directory is still the root even where the argument led into PICTURES, so it has
    // to be saved before the argument is followed.
    EXPECT_EQ(run.tessera.StartDirectory, "C:\\");
  }
}

TEST(StartUp, ADriveAloneChangesTheDrive) {
  Disk disk;
  ShellRun run(disk, "D:");
  ASSERT_TRUE(run.machine.DosServices().MountDrive('D', (disk.dir / "one").string()));
  tessera::StartUp(run.tessera);
  EXPECT_EQ(run.machine.DosServices().CurrentDirectory(0), "D:\\");
  EXPECT_EQ(run.tessera.FileMask, "*.*");
  EXPECT_FALSE(run.tessera.DirChangeFailed);
}

struct SingleFileCase {
  const char* argument;
  const char* selectedFile;
  const char* firstRow;
};

TEST(StartUp, AnArgumentThatMatchesOneFileIsShownAtOnceAndEndsTheProgram) {
  const SingleFileCase cases[] = {
      {"ART.ANS", "ART.ANS", "art here"},
      {"art.ans", "art.ans", "art here"},  // as typed
      // Longer than 14 characters: the whole name, not its first 14.
      {"PICTURES\\GALLERY\\FIRST.ANS", "PICTURES\\GALLERY\\FIRST.ANS", "first"},
      {"C:\\PICTURES\\GALLERY\\FIRST.ANS", "C:\\PICTURES\\GALLERY\\FIRST.ANS", "first"},
      // Wildcards: the name found, in the argument's directory.
      {"*.ANS", "ART.ANS", "art here"},
      {"ONE\\O?LY.*", "ONE\\ONLY.ANS", "only"},
      {"C:\\PICTURES\\GALLERY\\*.*", "C:\\PICTURES\\GALLERY\\FIRST.ANS", "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    Disk disk;
    ShellRun run(disk, c.argument);
    EscTypist typist;
    run.machine.SetHost(&typist);
    // On this path StartUp ends the program instead of returning, and RunProgram hands back the
    // exit code. The failure inside is reached only if StartUp does return.
    const int code = pc::RunProgram(run.machine, [&](pc::Machine&) {
      tessera::StartUp(run.tessera);
      ADD_FAILURE() << "StartUp returned on the single-file path";
    });
    // The typist is declared after run and so destroyed before it; the machine must let go of the
    // pointer first.
    run.machine.SetHost(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.tessera.SelectedFile, c.selectedFile);
    EXPECT_EQ(typist.firstRow, c.firstRow);
    // Given back: the video mode, the directory and a cursor of lines 7 to 8.
    EXPECT_EQ(run.machine.BiosServices().VideoMode(), 3);
    EXPECT_EQ(run.machine.BiosServices().CursorShape(), 0x0708);
    EXPECT_EQ(run.machine.DosServices().CurrentDirectory(0), "C:\\");
  }
}

TEST(RestoreScreen, GivesBackTheSavedModeTheStartDirectoryAndTheCursor) {
  Disk disk;
  pc::Machine machine(disk.Options());
  // Mode 1 differs from the mode 3 set further down, so the check at the end can tell a restored
  // mode from an untouched one.
  machine.BiosServices().SetVideoMode(1);  // the console keeps modes 0-3 and 7
  tessera::Tessera t(machine);
  tessera::StartUp(t);
  ASSERT_EQ(t.SavedVideoMode, 1);
  ASSERT_EQ(machine.DosServices().ChangeDirectory("PICTURES\\GALLERY"), 0);
  machine.BiosServices().SetVideoMode(3);
  tessera::RestoreScreen(t);
  EXPECT_EQ(machine.BiosServices().VideoMode(), 1);
  EXPECT_EQ(machine.DosServices().CurrentDirectory(0), "C:\\");
  EXPECT_EQ(machine.BiosServices().CursorShape(), 0x0708);
}

TEST(RestoreScreen, IgnoresAStartDirectoryThatIsGone) {
  Disk disk;
  pc::Machine machine(disk.Options());
  tessera::Tessera t(machine);
  tessera::StartUp(t);
  ASSERT_EQ(machine.DosServices().ChangeDirectory("PICTURES"), 0);
  // No such directory exists on the disk, so the change back fails: the program stays in PICTURES,
  // and the cursor must be given back all the same.
  t.StartDirectory = "C:\\GONE";
  tessera::RestoreScreen(t);
  EXPECT_EQ(machine.DosServices().CurrentDirectory(0), "C:\\PICTURES");
  EXPECT_EQ(machine.BiosServices().CursorShape(), 0x0708);
}

TEST(SingleFileName, KeepsTheArgumentUnlessItHasWildcards) {
  struct Case {
    const char* argument;
    const char* found;
    const char* name;
  };
  // With a wildcard, the argument is kept up to its last backslash or colon and the found name
  // follows: C:*.ANS with X.ANS gives C:X.ANS. Without one the found name is ignored, so art.ans
  // keeps its lower case.
  const Case cases[] = {
      {"ART.ANS", "ART.ANS", "ART.ANS"}, {"art.ans", "ART.ANS", "art.ans"},
      {"*.ANS", "ART.ANS", "ART.ANS"},   {"GALLERY\\*.ANS", "ART.ANS", "GALLERY\\ART.ANS"},
      {"C:*.ANS", "X.ANS", "C:X.ANS"},   {"C:\\A\\B\\?RT.ANS", "ART.ANS", "C:\\A\\B\\ART.ANS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessera::SingleFileName(c.argument, c.found), c.name) << c.argument;
  }
}

}  // namespace
