// Find first / find next over real directories: the order, "." and "..", the attribute mask,
// patterns with a path, what is not listed, the statuses, and listings that follow changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/names.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"
#include "tests/pc/dos/dos_search.h"

namespace {

namespace fs = std::filesystem;
using pc::Dos;
using namespace testing_support;

using Strings = std::vector<std::string>;

// Backdates a directory's time stamp, so that its listing is trusted until it changes.
void Backdate(const fs::path& directory) {
  // The first time is the last access, the second the last modification. Both are set to a moment
  // in 2001, so a later change to the directory's entries moves its stamp visibly.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

// The order is that of the host names, not of the DOS names shown. "-" is 2Dh, "A" 41h, "M" 4Dh,
// "Z" 5Ah and "a" 61h, so Zeta comes before alpha although ZETA would follow ALPHA.
TEST(DosFind, ListsDotsFirstThenHostNamesInByteOrder) {
  TempDir root;
  fs::create_directories(root / "sub" / "Zeta");
  fs::create_directories(root / "sub" / "alpha");
  WriteFile(root / "sub" / "b.ans", "12345");
  WriteFile(root / "sub" / "A.ANS", "1");
  WriteFile(root / "sub" / "-first.txt", "");
  WriteFile(root / "sub" / "Mid.asc", "123");
  // The second argument is the directory the DOS starts in. It is below the root of C:, which is
  // why "." and ".." are expected.
  Dos dos(DosOptionsOver(root, "sub"));
  const std::vector<Found> expected = {
      {".", pc::kAttrDirectory, 0},
      {"..", pc::kAttrDirectory, 0},
      {"-FIRST.TXT", 0, 0},
      {"A.ANS", 0, 1},
      {"MID.ASC", 0, 3},
      {"ZETA", pc::kAttrDirectory, 0},
      {"ALPHA", pc::kAttrDirectory, 0},
      {"B.ANS", 0, 5},
  };
  EXPECT_EQ(List(dos, "*.*", pc::kAttrDirectory), expected);
}

// The root is searched both as the current directory and by its full path, and its subdirectory
// shows that the dots are left out for the root alone.
TEST(DosFind, ARootHasNoDotEntries) {
  TempDir root;
  fs::create_directory(root / "dir");
  WriteFile(root / "file", "x");
  Dos dos(DosOptionsOver(root));
  EXPECT_EQ(Names(dos, "*.*", pc::kAttrDirectory), (Strings{"DIR", "FILE"}));
  EXPECT_EQ(Names(dos, "C:\\*.*", pc::kAttrDirectory), (Strings{"DIR", "FILE"}));
  EXPECT_EQ(Names(dos, "DIR\\*.*", pc::kAttrDirectory), (Strings{".", ".."}));
}

// The directory and hidden bits add entries to the plain files, and an entry with both attributes
// needs both bits: .git is absent under either one alone. The read-only and archive bits add
// nothing here, and the volume bit by itself returns nothing.
TEST(DosFind, TheAttributeMaskChoosesWhatIsReturned) {
  TempDir root;
  fs::create_directory(root / "sub");
  fs::create_directory(root / "sub" / "dir");
  // A leading dot makes a host name hidden. The alias drops that dot and cuts the rest to six
  // characters: .profile becomes PROFIL~1. The dot, 2Eh, still counts for the order, so both
  // hidden names come before dir.
  fs::create_directory(root / "sub" / ".git");
  WriteFile(root / "sub" / "plain", "x");
  WriteFile(root / "sub" / ".profile", "x");
  Dos dos(DosOptionsOver(root, "sub"));
  struct Case {
    uint8_t attr;
    Strings names;
  };
  const Case cases[] = {
      {0x00, {"PLAIN"}},
      {pc::kAttrReadOnly, {"PLAIN"}},
      {pc::kAttrArchive, {"PLAIN"}},
      {pc::kAttrDirectory, {".", "..", "DIR", "PLAIN"}},
      {pc::kAttrHidden, {"PROFIL~1", "PLAIN"}},
      {pc::kAttrDirectory | pc::kAttrHidden, {".", "..", "GIT~1", "PROFIL~1", "DIR", "PLAIN"}},
      {pc::kAttrVolume, {}},  // these disks have no volume label
      {0x3F, {".", "..", "GIT~1", "PROFIL~1", "DIR", "PLAIN"}},
  };
  for (const Case& c : cases) {
    // The mask is printed as a number; as a uint8_t it would come out as a character.
    EXPECT_EQ(Names(dos, "*.*", c.attr), c.names) << int(c.attr);
  }
  // The names alone do not show the attributes. Entries 0 and 1 are the dots, so 2 is .git and 3
  // is .profile.
  const std::vector<Found> hidden = List(dos, "*.*", pc::kAttrDirectory | pc::kAttrHidden);
  ASSERT_EQ(hidden.size(), 6u);
  EXPECT_EQ(hidden[2].attr, pc::kAttrDirectory | pc::kAttrHidden);
  EXPECT_EQ(hidden[3].attr, pc::kAttrHidden);
}

TEST(DosFind, AFileTheUserMayNotWriteIsReadOnly) {
  TempDir root;
  WriteFile(root / "locked.ans", "x");
  WriteFile(root / "open.ans", "x");
  fs::permissions(root / "locked.ans", fs::perms::owner_read | fs::perms::group_read);
  // Root may write every file here; an ordinary user may not write this one.
  const bool writable = access((root / "locked.ans").c_str(), W_OK) == 0;
  Dos dos(DosOptionsOver(root));
  const std::vector<Found> found = List(dos, "*.ANS", pc::kAttrReadOnly);
  const std::vector<Found> expected = {{"LOCKED.ANS", uint8_t(writable ? 0 : pc::kAttrReadOnly), 1},
                                       {"OPEN.ANS", 0, 1}};
  EXPECT_EQ(found, expected);
}

TEST(DosFind, PatternsMayCarryADriveAndAPath) {
  TempDir root;
  fs::create_directories(root / "art" / "old");
  WriteFile(root / "art" / "one.ans", "x");
  WriteFile(root / "art" / "two.asc", "x");
  WriteFile(root / "art" / "old" / "three.ans", "x");
  // Starts two levels down, so that a bare pattern searches art/old and ".." leads to art.
  Dos dos(DosOptionsOver(root, "art/old"));
  struct Case {
    const char* pattern;
    Strings names;
  };
  // Between them the patterns cover a drive with and without a leading backslash, lower case, "."
  // and ".." inside a path, and a plain name without wildcards. "C:..\T*.*" is relative to the
  // drive's current directory, art/old, and so finds two.asc in art.
  const Case cases[] = {
      {"*.ANS", {"THREE.ANS"}},
      {"..\\*.ANS", {"ONE.ANS"}},
      {"C:\\ART\\*.A*", {"ONE.ANS", "TWO.ASC"}},
      {"C:..\\T*.*", {"TWO.ASC"}},
      {"\\art\\OLD\\*.*", {"THREE.ANS"}},
      {"/ART/*.ASC", {"TWO.ASC"}},  // DOS takes "/" for "\" in paths
      {"c:\\art\\one.ans", {"ONE.ANS"}},
      {"C:\\ART\\.\\OLD\\..\\ONE.ANS", {"ONE.ANS"}},
      {"C:\\..\\..\\ART\\ONE.ANS", {"ONE.ANS"}},  // the root's parent is the root
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(dos, c.pattern, pc::kAttrReadOnly), c.names) << c.pattern;
  }
}

TEST(DosFind, StatusesForNoMatchABadNameAndABadPath) {
  TempDir root;
  fs::create_directory(root / "empty");
  WriteFile(root / "file.txt", "x");
  Dos dos(DosOptionsOver(root));
  struct Case {
    const char* pattern;
    int status;
  };
  // Three kinds of outcome. A directory that exists but holds no match gives no more files; a path
  // part that leads to no directory gives path not found, and so does the empty part between two
  // backslashes; a last part that is no valid DOS name, be it empty, with a "+", with two dots or
  // with bytes above 7Fh, gives file not found.
  const Case cases[] = {
      {"*.ANS", pc::kDosNoMoreFiles},
      {"EMPTY\\*.*", pc::kDosNoMoreFiles},
      {"MISSING\\*.*", pc::kDosPathNotFound},
      {"FILE.TXT\\*.*", pc::kDosPathNotFound},  // a file where a directory is expected
      {"EMPTY\\\\*.*", pc::kDosPathNotFound},
      {"A:\\*.*", pc::kDosPathNotFound},
      {"Q:*.*", pc::kDosPathNotFound},
      {"1:*.*", pc::kDosPathNotFound},
      {"E*\\*.*", pc::kDosPathNotFound},  // no wildcards in the path part
      {"EMPTY\\", pc::kDosFileNotFound},
      {"A+B", pc::kDosFileNotFound},
      {"A.B.C", pc::kDosFileNotFound},
      {"\xC3\xA9*.*", pc::kDosFileNotFound},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a status left unset fails the comparison.
    int status = -1;
    EXPECT_TRUE(List(dos, c.pattern, pc::kAttrReadOnly, &status).empty()) << c.pattern;
    EXPECT_EQ(status, c.status) << c.pattern;
  }
}

TEST(DosFind, APatternIsCutAt79Characters) {
  TempDir root;
  WriteFile(root / "file.txt", "x");
  Dos dos(DosOptionsOver(root));
  // Each "." part stays in the same directory, so the path grows without leading anywhere else. It
  // starts at 1 character and gains 2 a turn: after 37 turns it has 75, and the four of FILE make
  // 79.
  std::string pattern = "\\";
  while (pattern.size() < 75) pattern += ".\\";
  pattern += "FILE";  // 79 characters: the extension beyond is not seen
  ASSERT_EQ(pattern.size(), 79u);
  // With the ".*" cut off, the search is for a file named FILE without an extension, which
  // file.txt is not.
  EXPECT_EQ(Names(dos, pattern + ".*", 0), Strings{});
  // 75 characters and the four of "F*.*" make 79 again, so this pattern survives whole and
  // matches. It shows that the long path itself is not what failed above.
  EXPECT_EQ(Names(dos, pattern.substr(0, 75) + "F*.*", 0), Strings{"FILE.TXT"});
}

// Each kind of entry that must stay out of a listing stands beside the ones that belong in it:
// links are judged by what they lead to, and pipes, sockets and devices are left out.
TEST(DosFind, OtherHostObjectsAndLinksOutOfTheDriveAreNotListed) {
  TempDir outside;
  WriteFile(outside / "secret.txt", "x");
  TempDir root;
  fs::create_directory(root / "dir");
  WriteFile(root / "dir" / "inner.ans", "12");
  WriteFile(root / "real.ans", "123");
  fs::create_symlink("real.ans", root / "tofile");
  fs::create_symlink("dir", root / "todir");
  fs::create_symlink("missing", root / "broken");
  // The two links point at each other, so following either one ends in an error instead of at a
  // file.
  fs::create_symlink("loop1", root / "loop2");
  fs::create_symlink("loop2", root / "loop1");
  fs::create_symlink(outside.Path() / "secret.txt", root / "outfile");
  fs::create_symlink(outside.Path(), root / "outdir");
  fs::create_symlink("/dev/null", root / "device");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root / "sock").string();
  // The path must fit the fixed array with room for a closing zero, which the zeroed structure
  // supplies. A very long temporary path stops the test here before the copy could run past the
  // end.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Dos dos(DosOptionsOver(root));
  // A link that stays inside the drive appears under its own name with the attribute and size of
  // its target: TOFILE has the 3 bytes of REAL.ANS.
  const std::vector<Found> expected = {{"DIR", pc::kAttrDirectory, 0},
                                       {"REAL.ANS", 0, 3},
                                       {"TODIR", pc::kAttrDirectory, 0},
                                       {"TOFILE", 0, 3}};
  // The hidden bit is asked for too, so an entry wrongly listed as hidden would show up here.
  EXPECT_EQ(List(dos, "*.*", pc::kAttrDirectory | pc::kAttrHidden), expected);
  EXPECT_EQ(Names(dos, "TODIR\\*.*", pc::kAttrDirectory), (Strings{".", "..", "INNER.ANS"}));
  int status = -1;
  // A link out of the drive cannot be used as a path either: it gives the same status as a
  // directory that does not exist.
  List(dos, "OUTDIR\\*.*", pc::kAttrDirectory, &status);
  EXPECT_EQ(status, pc::kDosPathNotFound);
  List(dos, "LOOP1\\*.*", pc::kAttrDirectory, &status);
  EXPECT_EQ(status, pc::kDosPathNotFound);
  close(sock);
}

TEST(DosFind, OddHostNamesAreListedByTheirAliasesAndFoundByThem) {
  TempDir root;
  // Names that DOS cannot show as they are: a byte above 7Fh, control bytes, a space, 200
  // characters, and three that differ only in case, which need a host file system that tells case
  // apart.
  const Strings hostNames = {"raw\xFF.ans", "ctl\x01\x7f.ans", "sp ace.ans", "a~b.ans",
                             "Case.ans",    "case.ans",        "CASE.ANS",   std::string(200, 'L')};
  // Each file holds its own host name, so what is read through a DOS name tells which file was
  // reached.
  for (const std::string& name : hostNames) WriteFile(root / name, name);
  Dos dos(DosOptionsOver(root));
  const std::vector<Found> found = List(dos, "*.*", 0);
  ASSERT_EQ(found.size(), hostNames.size());
  std::set<std::string> distinct;
  for (const Found& entry : found) {
    distinct.insert(entry.name);
    // Eight characters, a dot and three more are the longest DOS name.
    EXPECT_LE(entry.name.size(), 12u);
    // Each DOS name leads back to its own host file.
    pc::TextFile file(dos);
    ASSERT_EQ(file.OpenRead(entry.name), pc::kDosOk) << entry.name;
    std::string content;
    while (!file.AtEof()) content += char(file.ReadChar());
    EXPECT_EQ(content.size(), entry.size) << entry.name;
    EXPECT_NE(std::find(hostNames.begin(), hostNames.end(), content), hostNames.end());
    file.Close();
  }
  EXPECT_EQ(distinct.size(), hostNames.size());
  EXPECT_EQ(Names(dos, "A~B.*", 0), Strings{"A~B.ANS"});
  // In byte order CASE.ANS comes first, then Case.ans, then case.ans. The first keeps the plain
  // name and the other two are numbered in that order.
  EXPECT_EQ(Names(dos, "CASE*.*", 0), (Strings{"CASE.ANS", "CASE~1.ANS", "CASE~2.ANS"}));
}

// Every name shares its first characters, so all the aliases compete for one stem. Six letters,
// "~" and one digit already fill the eight characters, so the names cannot all be told apart by
// that form alone.
TEST(DosFind, TenThousandEntriesAreListedEachOnceInByteOrder) {
  TempDir root;
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    const int fd = open((root / ("a-long-host-file-name-" + std::to_string(i) + ".ans")).c_str(),
                        O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Closed at once, since ten thousand open files would pass the usual limit of descriptors.
    close(fd);
  }
  Dos dos(DosOptionsOver(root));
  const Strings names = Names(dos, "*.ANS", 0);
  ASSERT_EQ(names.size(), size_t(kFiles));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), size_t(kFiles));
  // The name with number 0 sorts first, so it receives the first alias.
  EXPECT_EQ(names.front(), "A-LONG~1.ANS");
  // The same listing again gives the same names in the same order.
  EXPECT_EQ(Names(dos, "*.ANS", 0), names);
}

// Names a listing must sort and alias with care: long shared beginnings, names equal but for
// case, names that look like aliases, bytes above 7Fh and control bytes, names that end where
// another goes on.
Strings HostileNames(size_t count, unsigned seed) {
  const char* pieces[] = {"a rather long host file name, number ",
                          "longna",
                          "LONGNA",
                          "~1",
                          "~",
                          ".ans",
                          ".ANS",
                          ".",
                          " ",
                          "caf\xC3\xA9",
                          "\xFF",
                          "\x01",
                          "\x1F",
                          "x",
                          "X",
                          "0",
                          "9",
                          "10",
                          "readme",
                          "-",
                          "{}",
                          "+",
                          "12345678"};
  // The generator's sequence is fixed by the standard for a given seed, so a failing set of names
  // comes back on the next run.
  std::mt19937 random(seed);
  std::set<std::string> names;
  // Counts the distinct names and not the attempts: a name drawn twice is dropped by the set, and
  // the loop goes on until there are enough.
  while (names.size() < count) {
    std::string name;
    for (unsigned parts = 1 + random() % 4; parts > 0; --parts)
      name += pieces[random() % std::size(pieces)];
    if (random() % 2 == 0) name += std::to_string(random() % 1000);
    // "." and ".." exist in every directory already and cannot be made as files.
    if (name != "." && name != ".." && name.size() <= 255) names.insert(name);
  }
  // The set yields its strings in order of their unsigned bytes, the order a listing is expected
  // to have, so callers need not sort.
  return Strings(names.begin(), names.end());
}

TEST(DosFind, AWholeListingIsItsHostNamesInByteOrderWithTheirAliases) {
  // Enough names that the listing's look at its entries is shared out, and sizes on both sides
  // of the smallest archive, so that every entry is judged as the DOS names it.
  for (const size_t count : {size_t(40), size_t(3000)}) {
    TempDir root;
    const Strings names = HostileNames(count, unsigned(count));
    std::vector<Found> expected;
    // The views point into names, which must stay unchanged while they are in use.
    const std::vector<std::string_view> views(names.begin(), names.end());
    // The expected aliases come from the naming function itself, so this test checks that a
    // listing applies it to the sorted names, not that the aliases are right in themselves. Result
    // i belongs to name i.
    const Strings dosNames = pc::AssignDosNames(views);
    for (size_t i = 0; i < names.size(); ++i) {
      // The sizes run from 0 to 36 bytes and start over: file 36 has 36 bytes, file 37 none.
      const std::string content(i % 37, 'x');
      WriteFile(root / names[i], content);
      const uint8_t attr = names[i].front() == '.' ? pc::kAttrHidden : 0;
      expected.push_back({dosNames[i], attr, uint32_t(content.size())});
    }
    Dos dos(DosOptionsOver(root));
    // The hidden bit is needed because some of the generated names begin with a dot.
    EXPECT_EQ(List(dos, "*.*", pc::kAttrHidden), expected) << count << " names";
  }
}

TEST(DosFind, EveryKindOfEntryInABigDirectoryListsAsWhatItIs) {
  // Enough entries that they are looked at ahead of the search, shared out among threads.
  const std::string kMarkedOnly = "PK\x03\x04 and nothing of an archive after it";
  TempDir outside;
  WriteFile(outside / "secret.txt", "x");
  TempDir root;
  std::vector<Found> expected;
  for (int i = 0; i < 2500; ++i) {
    char name[16];
    // The number is padded to four digits so that byte order is the order of creation; e10.dat
    // would otherwise sort before e2.dat. The expected list can then be built as the files are
    // made.
    std::snprintf(name, sizeof name, "e%04d.dat", i);
    const fs::path path = root / name;
    char dosName[16];
    std::snprintf(dosName, sizeof dosName, "E%04d.DAT", i);
    switch (i % 6) {
      case 0:  // a plain file, every other one read-only
        WriteFile(path, std::string(size_t(i % 40), 'x'));
        if (i % 12 == 0) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
        // Every twelfth entry is read-only: e0000 is, e0006 is not. For root nothing is expected
        // to be read-only, since root may write the file all the same.
        expected.push_back({dosName, uint8_t(i % 12 == 0 && geteuid() != 0 ? pc::kAttrReadOnly : 0),
                            uint32_t(i % 40)});
        break;
      case 1:  // an archive
        // The name ends in .dat, so it is the content that makes this a directory in the listing.
        WriteArchive(path, "zip", {{"INNER.ANS", "inner"}});
        expected.push_back({dosName, pc::kAttrDirectory, 0});
        break;
      case 2: {  // a link to the plain file two before it, shown as that file
        char target[16];
        std::snprintf(target, sizeof target, "e%04d.dat", i - 2);
        fs::create_symlink(target, path);
        // The plain file and the archive were the last two added, so the plain file is second from
        // the end: for e0008 that is e0006. The new entry is built from this reference before the
        // vector can grow and move its contents.
        const Found& file = expected[expected.size() - 2];
        expected.push_back({dosName, file.attr, file.size});
        break;
      }
      // Nothing is added to the expected list, which ends up shorter than the number of entries
      // made: 417 of the 2500 are such links, leaving 2083.
      case 3:  // a link out of the drive
        fs::create_symlink(outside.Path() / "secret.txt", path);
        break;
      case 4:
        fs::create_directory(path);
        expected.push_back({dosName, pc::kAttrDirectory, 0});
        break;
      default:  // marked like an archive, but none
        WriteFile(path, kMarkedOnly);
        expected.push_back({dosName, 0, uint32_t(kMarkedOnly.size())});
        break;
    }
  }
  Dos dos(DosOptionsOver(root));
  // The read-only bit is not in the mask, yet the read-only files are expected: the bit marks an
  // entry but does not hold it back.
  EXPECT_EQ(List(dos, "*.*", pc::kAttrDirectory), expected);
}

TEST(DosFind, AListingFollowsChangesToTheDirectory) {
  TempDir root;
  WriteFile(root / "one.ans", "x");
  // Comes after the write, because adding a file sets the directory's stamp to the present.
  Backdate(root.Path());
  Dos dos(DosOptionsOver(root));
  EXPECT_EQ(Names(dos, "*.*", 0), Strings{"ONE.ANS"});
  EXPECT_EQ(Names(dos, "*.*", 0), Strings{"ONE.ANS"});  // from the kept table
  WriteFile(root / "two.ans", "x");
  EXPECT_EQ(Names(dos, "*.*", 0), (Strings{"ONE.ANS", "TWO.ANS"}));
  // The stamp is made old once more, so that the removal which follows is seen as a change from a
  // settled listing.
  Backdate(root.Path());
  fs::remove(root / "one.ans");
  EXPECT_EQ(Names(dos, "*.*", 0), Strings{"TWO.ANS"});
}

TEST(DosFind, SizesAndAttributesAreThoseOfTheLastListingUntilTheDirectoryOrDosWritesChange) {
  TempDir root;
  WriteFile(root / "one.ans", "x");
  WriteFile(root / "two.ans", "x");
  Backdate(root.Path());
  Dos dos(DosOptionsOver(root));
  // one.ans sorts before three.ans and two.ans, so entry 0 is the same file throughout this test.
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 1u);
  // Like a directory entry on a DOS disk: a host program that writes a file in place does
  // not show in the listing...
  WriteFile(root / "one.ans", "longer");
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 1u);
  // ...until the directory changes,
  WriteFile(root / "three.ans", "x");
  // The new name changes the directory, and the whole listing is read afresh, including the 6
  // bytes of "longer".
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 6u);
  // and what DOS writes shows once the file is closed.
  Backdate(root.Path());
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 6u);
  pc::TextFile file(dos);
  // Creating over the file empties it without touching the directory's stamp. The size of 0 must
  // therefore reach the listing through the DOS itself, even while the file is open.
  ASSERT_EQ(file.Create("ONE.ANS"), pc::kDosOk);
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 0u);
  ASSERT_EQ(file.Write("abc"), pc::kDosOk);
  // The 3 bytes are checked after the close, as a size seen before it is not promised.
  ASSERT_EQ(file.Close(), pc::kDosOk);
  EXPECT_EQ(List(dos, "*.*", 0)[0].size, 3u);
}

TEST(DosFind, AliasesStayPutWhileNewNamesArriveAndAFreshRunNumbersInByteOrder) {
  TempDir root;
  fs::create_directory(root / "long-name-b");
  WriteFile(root / "long-name-b" / "art.ans", "x");
  Dos dos(DosOptionsOver(root));
  // This listing gives the alias out; from here on this DOS must keep LONG-N~1 for long-name-b.
  EXPECT_EQ(Names(dos, "*.*", pc::kAttrDirectory), Strings{"LONG-N~1"});
  ASSERT_EQ(dos.ChangeDirectory("LONG-N~1"), pc::kDosOk);
  fs::create_directory(root / "long-name-a");
  // What the program has seen still leads where it led.
  EXPECT_EQ(Names(dos, "\\*.*", pc::kAttrDirectory), (Strings{"LONG-N~2", "LONG-N~1"}));
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\LONG-N~1");
  ASSERT_EQ(dos.ChangeDirectory("C:\\LONG-N~1"), pc::kDosOk);
  EXPECT_EQ(Names(dos, "*.ANS", 0), Strings{"ART.ANS"});
  // A second DOS over the same folder knows nothing of the aliases given by the first and numbers
  // from the start, so long-name-a is now LONG-N~1.
  Dos fresh(DosOptionsOver(root));
  EXPECT_EQ(Names(fresh, "*.*", pc::kAttrDirectory), (Strings{"LONG-N~1", "LONG-N~2"}));
}

TEST(DosFind, ASearchGoesOnOverTheDirectoryAsItWasAtItsStart) {
  TempDir root;
  for (const char* name : {"a.ans", "b.ans", "c.ans"}) WriteFile(root / name, "x");
  Dos dos(DosOptionsOver(root));
  pc::SearchRec outer;
  // The search record carries the position of this search, and it stays open while the directory
  // changes and another search runs.
  ASSERT_EQ(dos.FindFirst("*.ANS", 0, outer), pc::kDosOk);
  EXPECT_EQ(outer.name, "A.ANS");
  WriteFile(root / "aa.ans", "x");
  fs::remove(root / "c.ans");
  // A second search in between sees the new state; the first goes on as it began.
  EXPECT_EQ(Names(dos, "*.ANS", 0), (Strings{"A.ANS", "AA.ANS", "B.ANS"}));
  ASSERT_EQ(dos.FindNext(outer), pc::kDosOk);
  EXPECT_EQ(outer.name, "B.ANS");
  // An entry removed since is passed over rather than returned.
  EXPECT_EQ(dos.FindNext(outer), pc::kDosNoMoreFiles);
  // A finished search stays finished: asking again gives the same status.
  EXPECT_EQ(dos.FindNext(outer), pc::kDosNoMoreFiles);
}

TEST(DosFind, AFindNextWithoutASearchHasNoMoreFiles) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  // A record that no FindFirst has filled must read as a search already at its end.
  pc::SearchRec rec;
  EXPECT_EQ(dos.FindNext(rec), pc::kDosNoMoreFiles);
}

TEST(DosFind, ADirectoryThatCannotBeReadListsNothing) {
  TempDir root;
  fs::create_directory(root / "closed");
  WriteFile(root / "closed" / "inside.ans", "x");
  // The owner may enter the folder but not list it, so reaching a name inside is still allowed.
  fs::permissions(root / "closed", fs::perms::owner_exec);
  Dos dos(DosOptionsOver(root));
  int status = -1;
  const std::vector<Found> found = List(dos, "CLOSED\\*.*", pc::kAttrDirectory, &status);
  // Asks the host whether this user can read the folder, since root is not held back by the mode.
  if (access((root / "closed").c_str(), R_OK) == 0) {
    EXPECT_EQ(status, pc::kDosOk);  // root reads it all the same
  } else {
    EXPECT_EQ(status, pc::kDosAccessDenied);
    EXPECT_TRUE(found.empty());
  }
  // A file in it is still reached by its name.
  pc::TextFile file(dos);
  // For an ordinary user the name has to be resolved without a listing of the folder, though it is
  // given in capitals and the host's is in small letters.
  EXPECT_EQ(file.OpenRead("CLOSED\\INSIDE.ANS"), pc::kDosOk);
}

}  // namespace
