// Drives and directories: which drives exist and their sizes, mounted drives that go away,
// one current directory per drive, change directory, the 64-character limit, case-insensitive
// look-ups and aliases, links that leave a drive, and host paths turned into DOS paths.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/dos/dos.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using pc::Dos;
using pc::DosOptions;
using namespace testing_support;

TEST(DosDrives, OnlyCAndMountedDrivesExist) {
  TempDir root;
  TempDir stick;
  Dos dos(DosOptionsOver(root));
  // Drives are numbered from 1 for A:, so C: is 3. DiskSize also takes 0 for the current drive.
  EXPECT_EQ(dos.CurrentDrive(), 3);
  EXPECT_GT(dos.DiskSize(0), 0);
  EXPECT_GT(dos.DiskSize(3), 0);
  // 26 is Z:, so 27 and 255 lie past the last letter. They give -1 just like a drive that isn't
  // mounted.
  for (uint8_t drive : {1, 2, 4, 26, 27, 255}) EXPECT_EQ(dos.DiskSize(drive), -1) << int(drive);
  // The drive letter may be lower case, and letters may be skipped: E: exists while D: still gives
  // -1.
  ASSERT_TRUE(dos.MountDrive('e', stick.Path().string()));
  EXPECT_GT(dos.DiskSize(5), 0);
  EXPECT_EQ(dos.DiskSize(4), -1);
  // Floppies stay empty, C: stays the host's, and only directories can be mounted.
  WriteFile(root / "file", "x");
  EXPECT_FALSE(dos.MountDrive('A', stick.Path().string()));
  EXPECT_FALSE(dos.MountDrive('B', stick.Path().string()));
  EXPECT_FALSE(dos.MountDrive('C', stick.Path().string()));
  // A plain file and a missing path are both refused for a free letter, and '1' below is refused
  // as no letter at all.
  EXPECT_FALSE(dos.MountDrive('F', (root / "file").string()));
  EXPECT_FALSE(dos.MountDrive('F', (root / "missing").string()));
  EXPECT_FALSE(dos.MountDrive('1', stick.Path().string()));
  EXPECT_TRUE(dos.MountDrive('Z', stick.Path().string()));
}

TEST(DosDrives, TheDiskSizeIsTheHostFileSystemsSize) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  struct statvfs fs {};
  ASSERT_EQ(statvfs(root.Path().c_str(), &fs), 0);
  // statvfs counts f_blocks in units of f_frsize, not f_bsize. Both factors are widened first so
  // that the product is computed in 64 bits.
  EXPECT_EQ(dos.DiskSize(3), int64_t(fs.f_blocks) * int64_t(fs.f_frsize));
}

TEST(DosDrives, AFloppyOrAMissingDriveCannotBeSelected) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  // "[" is the character right after "Z", so it would count as drive 27 if only the distance from
  // "A" were taken. D: is a proper letter here, but nothing is mounted on it.
  for (const char* path : {"A:", "B:\\", "d:", "Q:\\DIR", "[:", "1:"}) {
    EXPECT_EQ(dos.ChangeDirectory(path), pc::kDosInvalidDrive) << path;
    EXPECT_EQ(dos.CurrentDrive(), 3) << path;
  }
  // A: has a current directory to report although it can't be selected. A number past Z: gives an
  // empty string instead.
  EXPECT_EQ(dos.CurrentDirectory(1), "A:\\");
  EXPECT_EQ(dos.CurrentDirectory(27), "");
}

TEST(DosDrives, EachDriveKeepsItsOwnCurrentDirectory) {
  TempDir root;
  TempDir stick;
  fs::create_directories(root / "art" / "new");
  fs::create_directories(stick.Path() / "music");
  Dos dos(DosOptionsOver(root, "art"));
  ASSERT_TRUE(dos.MountDrive('D', stick.Path().string()));
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART");
  EXPECT_EQ(dos.CurrentDirectory(4), "D:\\");
  EXPECT_EQ(dos.ChangeDirectory("D:\\MUSIC"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDrive(), 4);
  EXPECT_EQ(dos.CurrentDirectory(0), "D:\\MUSIC");
  EXPECT_EQ(dos.CurrentDirectory(3), "C:\\ART");
  // A path with another drive's letter changes that drive's directory, and selects it.
  EXPECT_EQ(dos.ChangeDirectory("C:NEW"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(0), "C:\\ART\\NEW");
  EXPECT_EQ(dos.CurrentDirectory(4), "D:\\MUSIC");
  EXPECT_EQ(dos.ChangeDirectory("D:"), pc::kDosOk);  // the drive alone
  EXPECT_EQ(dos.CurrentDirectory(0), "D:\\MUSIC");
}

TEST(DosDrives, ChangeDirectoryTakesDosPathsOfEveryForm) {
  TempDir root;
  fs::create_directories(root / "art" / "old");
  // The alias drops the spaces, keeps six characters and adds a number, so this directory is
  // LONGDI~1 to DOS.
  fs::create_directories(root / "long directory name" / "x");
  Dos dos(DosOptionsOver(root));
  struct Case {
    const char* path;
    const char* current;  // the current directory after the change
  };
  const Case cases[] = {
      {"ART", "C:\\ART"},
      {"OLD", "C:\\ART\\OLD"},
      {"..", "C:\\ART"},
      {"\\", "C:\\"},
      {"c:\\art\\old\\", "C:\\ART\\OLD"},  // a trailing backslash, as later DOS versions
      {"C:\\", "C:\\"},
      {"art/old", "C:\\ART\\OLD"},
      {".", "C:\\ART\\OLD"},
      {"..\\..\\..\\..", "C:\\"},  // the root's parent is the root
      {"LONGDI~1\\X", "C:\\LONGDI~1\\X"},
      {"\\ART.\\OLD", "C:\\ART\\OLD"},
  };
  // One Dos goes through the whole table, so each row starts where the row before it ended. "OLD"
  // works only because "ART" came first; keep the order when adding rows.
  for (const Case& c : cases) {
    EXPECT_EQ(dos.ChangeDirectory(c.path), pc::kDosOk) << c.path;
    EXPECT_EQ(dos.CurrentDirectory(), c.current) << c.path;
  }
}

TEST(DosDrives, AFailedChangeKeepsTheDirectoryButNotTheDrive) {
  TempDir root;
  TempDir stick;
  fs::create_directory(root / "art");
  WriteFile(root / "file.txt", "x");
  Dos dos(DosOptionsOver(root, "art"));
  ASSERT_TRUE(dos.MountDrive('D', stick.Path().string()));
  struct Case {
    const char* path;
    int status;
  };
  // One trailing backslash is accepted after a directory, but two are an error. A wildcard isn't
  // expanded either, although \A* would match only ART.
  const Case cases[] = {
      {"", pc::kDosPathNotFound},
      {"MISSING", pc::kDosPathNotFound},
      {"\\FILE.TXT", pc::kDosPathNotFound},  // a file where a directory is expected
      {"\\FILE.TXT\\", pc::kDosPathNotFound},
      {"\\ART\\\\", pc::kDosPathNotFound},
      {"\\A*", pc::kDosPathNotFound},
      {"\\ART\\..\\MISSING", pc::kDosPathNotFound},
  };
  // The same Dos serves all rows, since a failed change must leave C:\ART in place for the next
  // one.
  for (const Case& c : cases) {
    EXPECT_EQ(dos.ChangeDirectory(c.path), c.status) << c.path;
    EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART") << c.path;
  }
  // The drive is selected before the change fails, and stays selected.
  EXPECT_EQ(dos.ChangeDirectory("D:\\NOWHERE"), pc::kDosPathNotFound);
  EXPECT_EQ(dos.CurrentDirectory(0), "D:\\");
}

TEST(DosDrives, AMountedDriveWhoseDirectoryIsGoneIsNotReady) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  // The path is kept outside the block because the TempDir in it deletes its directory when the
  // block ends, while the mount stays.
  fs::path stick;
  {
    TempDir gone;
    stick = gone.Path();
    fs::create_directory(gone / "art");
    ASSERT_TRUE(dos.MountDrive('D', stick.string()));
    ASSERT_EQ(dos.ChangeDirectory("D:\\ART"), pc::kDosOk);
    // C: is selected again before the directory goes, so that the later change to D: can be seen
    // to switch the drive.
    ASSERT_EQ(dos.ChangeDirectory("C:"), pc::kDosOk);
  }
  ASSERT_FALSE(fs::exists(stick));
  EXPECT_EQ(dos.DiskSize(4), -1);
  EXPECT_EQ(dos.ChangeDirectory("D:\\ART"), pc::kDosDriveNotReady);
  EXPECT_EQ(dos.CurrentDrive(), 4);  // selected all the same, as DOS does
  EXPECT_EQ(dos.CurrentDirectory(0), "D:\\ART");
  // Drive 0 now stands for D:, so the size of the current drive is not available either.
  EXPECT_EQ(dos.DiskSize(0), -1);
  pc::SearchRec rec;
  EXPECT_EQ(dos.FindFirst("D:*.*", pc::kAttrDirectory, rec), pc::kDosDriveNotReady);
  // Without a letter the search goes to the current drive, which the failed change left at D:.
  EXPECT_EQ(dos.FindFirst("*.*", pc::kAttrDirectory, rec), pc::kDosDriveNotReady);
  std::string host;
  EXPECT_EQ(dos.ResolveExisting("D:\\ART", host), pc::kDosDriveNotReady);
  EXPECT_EQ(dos.ChangeDirectory("C:\\"), pc::kDosOk);
  // The directory coming back makes the drive ready again.
  fs::create_directories(stick);
  EXPECT_GT(dos.DiskSize(4), 0);
  // The TempDir that made this directory is already gone, so the test removes the new one itself.
  // It is empty, so a plain remove is enough.
  fs::remove(stick);
}

TEST(DosDrives, LookUpsIgnoreCaseAndTakeAliases) {
  TempDir root;
  fs::create_directories(root / "Mixed Case Dir" / "Sub");
  WriteFile(root / "Mixed Case Dir" / "Sub" / "Art.Ans", "x");
  // These two names need a host file system that tells case apart. On one that doesn't, the second
  // call would find the first directory and there would be no UPPER~1.
  fs::create_directory(root / "upper");
  fs::create_directory(root / "UPPER");
  Dos dos(DosOptionsOver(root));
  std::string host;
  for (const char* path : {"MIXEDC~1\\SUB\\ART.ANS", "mixedc~1\\sub\\art.ans",
                           "\\MixedC~1\\sUb\\aRt.AnS", "C:MIXEDC~1\\SUB\\ART.ANS"}) {
    ASSERT_EQ(dos.ResolveExisting(path, host), pc::kDosOk) << path;
    // The host path comes back in the host's own spelling and with links in the root resolved,
    // hence the canonical root in the expected value.
    EXPECT_EQ(host, (fs::canonical(root.Path()) / "Mixed Case Dir" / "Sub" / "Art.Ans").string());
  }
  // Equal but for case: UPPER (first in byte order) keeps its name, upper gets an alias.
  ASSERT_EQ(dos.ResolveExisting("upper", host), pc::kDosOk);
  EXPECT_EQ(fs::path(host).filename(), "UPPER");
  ASSERT_EQ(dos.ResolveExisting("UPPER~1", host), pc::kDosOk);
  EXPECT_EQ(fs::path(host).filename(), "upper");
  // The host's long name is not a DOS name: DOS cuts it to 8.3.
  EXPECT_EQ(dos.ResolveExisting("Mixed Case Dir", host), pc::kDosFileNotFound);
  EXPECT_EQ(dos.ChangeDirectory("Mixed Case Dir"), pc::kDosPathNotFound);
}

TEST(DosDrives, NoPathLeavesTheDrivesHostDirectory) {
  TempDir outside;
  fs::create_directory(outside / "secret");
  WriteFile(outside / "secret" / "key", "x");
  TempDir root;
  fs::create_directories(root / "art" / "deep");
  fs::create_symlink(outside.Path() / "secret", root / "out");
  // A relative link is read from the directory that holds it. From art, "../.." is the parent of
  // the drive's root, while ".." is the root itself.
  fs::create_symlink("../..", root / "art" / "up");   // leaves the drive
  fs::create_symlink("..", root / "art" / "parent");  // stays inside
  Dos dos(DosOptionsOver(root, "art"));
  std::string host;
  EXPECT_EQ(dos.ChangeDirectory("\\OUT"), pc::kDosPathNotFound);
  // The file KEY does exist behind the link, so it is the link's way out of the drive that makes
  // this fail.
  EXPECT_EQ(dos.ResolveExisting("\\OUT\\KEY", host), pc::kDosPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory("UP"), pc::kDosPathNotFound);
  // From \ART the first ".." reaches the root, and the other three stay there.
  EXPECT_EQ(dos.ChangeDirectory("..\\..\\..\\.."), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\");
  // A link inside the drive is followed; ".." then goes back the way DOS came.
  ASSERT_EQ(dos.ChangeDirectory("\\ART\\PARENT"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART\\PARENT");
  // PARENT leads to the drive's root, so ART\DEEP is found from there and its host path no longer
  // shows the link.
  ASSERT_EQ(dos.ResolveExisting("ART\\DEEP", host), pc::kDosOk);
  EXPECT_EQ(host, (fs::canonical(root.Path()) / "art" / "deep").string());
  // DOS takes PARENT off its own text and lands in \ART. A ".." followed on the host would go from
  // the root to the directory above it.
  ASSERT_EQ(dos.ChangeDirectory(".."), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART");
  // Host path syntax means nothing to DOS.
  EXPECT_EQ(dos.ResolveExisting(outside.Path().string() + "/secret/key", host),
            pc::kDosPathNotFound);
}

TEST(DosDrives, ADirectoryThatDisappearsGivesPathNotFound) {
  TempDir root;
  fs::create_directories(root / "art" / "sub");
  WriteFile(root / "art" / "one.ans", "x");
  Dos dos(DosOptionsOver(root));
  pc::SearchRec rec;
  ASSERT_EQ(dos.FindFirst("ART\\*.ANS", 0, rec), pc::kDosOk);
  ASSERT_EQ(dos.ChangeDirectory("ART\\SUB"), pc::kDosOk);
  fs::remove_all(root / "art");
  // The only match was already returned by FindFirst, so the search just ends; the lost directory
  // isn't reported as a path error.
  EXPECT_EQ(dos.FindNext(rec), pc::kDosNoMoreFiles);
  std::string host;
  EXPECT_EQ(dos.ResolveExisting("\\ART\\ONE.ANS", host), pc::kDosPathNotFound);
  // The drive's root is still there, so this is "path not found" and not "drive not ready" as with
  // a lost mount.
  EXPECT_EQ(dos.FindFirst("*.*", pc::kAttrDirectory, rec), pc::kDosPathNotFound);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART\\SUB");           // DOS keeps the text it had
  EXPECT_EQ(dos.ChangeDirectory(".."), pc::kDosPathNotFound);  // C:\ART is gone as well
  // The root can still be reached, which gives a way out of a directory that no longer exists.
  EXPECT_EQ(dos.ChangeDirectory("\\"), pc::kDosOk);
}

// Nested directories of eight-character names: "\DIR00001\DIR00002..." grows by 9 a level.
fs::path NestedDirectories(const TempDir& root, int levels, std::string& relative) {
  fs::path path = root.Path();
  relative.clear();
  for (int i = 1; i <= levels; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "dir%05d", i);
    path /= name;
    relative += std::string(relative.empty() ? "" : "/") + name;
  }
  fs::create_directories(path);
  return path;
}

TEST(DosDrives, TheCurrentDirectoryHoldsAtMost64Characters) {
  TempDir root;
  std::string relative;
  const fs::path deepest = NestedDirectories(root, 8, relative);  // 72 characters in DOS form
  WriteFile(deepest / "x", "x");
  Dos dos(DosOptionsOver(root));
  // Seven levels of 9 characters make 63, which still fits. The eighth would make 72.
  for (int level = 1; level <= 7; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "DIR%05d", level);
    ASSERT_EQ(dos.ChangeDirectory(name), pc::kDosOk) << level;
  }
  EXPECT_EQ(dos.CurrentDirectory().size(), 2u + 63u);  // "C:" and "\DIR00001...\DIR00007"
  EXPECT_EQ(dos.ChangeDirectory("DIR00008"), pc::kDosPathNotFound);
  std::string host;
  // Finding DIR00008 only needs its parent, whose text is 63 characters. Finding X needs DIR00008
  // itself as the directory, and that is over the limit.
  EXPECT_EQ(dos.ResolveExisting("DIR00008", host), pc::kDosOk);  // a name in it, not its inside
  EXPECT_EQ(dos.ResolveExisting("DIR00008\\X", host), pc::kDosPathNotFound);
}

TEST(DosDrives, AStartDeeperThanDosHoldsRootsCAtAnAncestorAndSaysSo) {
  TempDir root;
  std::string relative;
  const fs::path deepest = NestedDirectories(root, 9, relative);  // 81 characters
  WriteFile(deepest / "here.ans", "x");
  // The message is written while Dos is constructed, so the capture has to start before that and
  // end right after.
  testing::internal::CaptureStderr();
  // Nine levels make 81 characters. Leaving out the first two brings the text to 63, so dir00003
  // is the first name below the new root.
  Dos dos(DosOptionsOver(root, relative));
  const std::string message = testing::internal::GetCapturedStderr();
  // Seven levels fit in 64 characters: C: starts at dir00002.
  EXPECT_EQ(dos.CurrentDirectory(),
            "C:\\DIR00003\\DIR00004\\DIR00005\\DIR00006\\DIR00007\\DIR00008\\DIR00009");
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_NE(message.find("dir00002"), std::string::npos) << message;
  pc::TextFile file(dos);
  // Opening a file by its bare name shows that the shortened path still leads to the host
  // directory the start asked for.
  EXPECT_EQ(file.OpenRead("HERE.ANS"), pc::kDosOk);
  EXPECT_EQ(dos.ChangeDirectory("\\"), pc::kDosOk);
  pc::SearchRec rec;
  ASSERT_EQ(dos.FindFirst("*.*", pc::kAttrDirectory, rec), pc::kDosOk);
  // The new root holds just this one directory, and the search finds it first, with no "." or ".."
  // before it.
  EXPECT_EQ(rec.name, "DIR00003");
  // The host has two more directories above this one, but to DOS it is the root, so ".." stays
  // put.
  EXPECT_EQ(dos.ChangeDirectory(".."), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\");
}

TEST(DosDrives, AStartOutsideCBeginsAtItsRoot) {
  TempDir root;
  TempDir elsewhere;
  // The start directory exists but is not below C:'s host directory, so it has no DOS path to
  // begin with.
  Dos dos(DosOptions{root.Path().string(), elsewhere.Path().string()});
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\");
}

TEST(DosDrives, HostPathsBecomeDosPaths) {
  TempDir root;
  TempDir stick;
  fs::create_directories(root / "home" / "me" / "my art");
  WriteFile(root / "home" / "me" / "my art" / "some-long-name.ans", "x");
  WriteFile(root / "home" / "me" / "plain.ans", "x");
  WriteFile(stick / "on-stick.asc", "x");
  fs::create_symlink(root / "home" / "me" / "plain.ans", root / "link.ans");
  // The start directory is also where the relative host paths in the table begin: "./plain.ans" is
  // found in home/me.
  Dos dos(DosOptionsOver(root, "home/me"));
  ASSERT_TRUE(dos.MountDrive('D', stick.Path().string()));
  struct Case {
    std::string host;
    std::optional<std::string> dos;
  };
  const std::string r = root.Path().string();
  // An alias keeps up to six characters of the name without its spaces, so "my art" becomes
  // MYART~1 and "some-long-name" becomes SOME-L~1. A path that doesn't exist has no DOS form.
  const Case cases[] = {
      {r + "/home/me/my art/some-long-name.ans", "C:\\HOME\\ME\\MYART~1\\SOME-L~1.ANS"},
      {"my art/some-long-name.ans", "C:\\HOME\\ME\\MYART~1\\SOME-L~1.ANS"},  // relative
      {"./plain.ans", "C:\\HOME\\ME\\PLAIN.ANS"},
      {"../me/../me/plain.ans", "C:\\HOME\\ME\\PLAIN.ANS"},
      {"my art", "C:\\HOME\\ME\\MYART~1\\"},  // a directory, with its backslash
      {"my art/", "C:\\HOME\\ME\\MYART~1\\"},
      {r, "C:\\"},
      {r + "/link.ans", "C:\\HOME\\ME\\PLAIN.ANS"},  // where the link leads
      {stick.Path().string() + "/on-stick.asc", "D:\\ON-STICK.ASC"},
      {stick.Path().string(), "D:\\"},
      {"missing.ans", std::nullopt},
      {"/proc/self/status", std::nullopt},  // outside every drive
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos.DosPathOfHost(c.host), c.dos) << c.host;
  }
  // What it gives leads back to the same file.
  std::string host;
  ASSERT_EQ(dos.ResolveExisting(*dos.DosPathOfHost("my art/some-long-name.ans"), host), pc::kDosOk);
  EXPECT_EQ(host, (fs::canonical(root.Path()) / "home/me/my art/some-long-name.ans").string());
  // The DOS path of a directory ends in a backslash, and ChangeDirectory takes it as it is. The
  // current directory is then reported without it.
  EXPECT_EQ(dos.ChangeDirectory(*dos.DosPathOfHost("my art")), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\HOME\\ME\\MYART~1");
}

TEST(DosDrives, AHostRootOfSlashIsTheWholeHost) {
  TempDir dir;
  WriteFile(dir / "a-long-name.txt", "x");
  Dos dos(DosOptions{"/", dir.Path().string()});
  // The directories in between depend on where the host puts temporary files, so only the start
  // and the end of the path are checked.
  const std::optional<std::string> path = dos.DosPathOfHost((dir / "a-long-name.txt").string());
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->starts_with("C:\\")) << *path;
  EXPECT_TRUE(path->ends_with("\\A-LONG~1.TXT")) << *path;
  std::string host;
  // With "/" as the root, a file that was outside every drive in the test above is inside C:. On
  // Linux /proc/self is a link, and it is followed because it stays within the drive.
  EXPECT_EQ(dos.ResolveExisting("C:\\PROC\\SELF\\STATUS", host), pc::kDosOk);
}

}  // namespace
