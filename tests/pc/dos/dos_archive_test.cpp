// Archives on a drive as read-only directories, over real archives the tests make: listing,
// entering and leaving, reading members as files, refusing writes, mounting, host paths into
// an archive, and hostile archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/archive.h"
#include "pc/dos/dos.h"
#include "pc/runtime/files.h"
#include "support/test_support.h"
#include "tests/pc/dos/dos_search.h"

namespace {

namespace fs = std::filesystem;
using pc::Dos;
using namespace testing_support;

using Strings = std::vector<std::string>;

// A member read whole as the art loader reads it; the open's status in `status`.
std::string ReadMember(Dos& dos, std::string_view name, int* status = nullptr) {
  // Opened with a record size of 1, so FileSize, Seek and BlockRead all count in bytes and the
  // size can serve directly as the read's length.
  pc::UntypedFile file(dos);
  const int opened = file.OpenRead(name, 1);
  if (status != nullptr) *status = opened;
  // A failed open and an empty member both give an empty string; only `status` tells them apart,
  // which is why ExpectOpens passes it.
  if (opened != pc::kDosOk) return {};
  int64_t size = 0;
  EXPECT_EQ(file.FileSize(size), pc::kDosOk);
  std::string bytes(size_t(size), '\0');
  int done = 0;
  EXPECT_EQ(file.BlockRead(bytes.data(), int(size), &done), pc::kDosOk);
  EXPECT_EQ(done, size);
  file.Close();
  return bytes;
}

// 12 bytes of text (ESC[1;31m, "red", CR LF), then 0x1A, DOS's end-of-file mark, then the SAUCE
// record. An untyped read must return all of it, a text read only the 12 bytes before the mark.
const std::string kSauced = "\x1b[1;31mred\r\n\x1a" + SauceRecord("red piece", "someone");

// C:\ over a temporary root holding PACK.ZIP: A.ANS, a long name, SUB\DEEP.ANS, made by zip.
struct ZipPack {
  // The folder is deleted with this struct, so a test declares its ZipPack before the Dos that
  // reads from it, and the Dos goes first.
  TempDir root;
  ZipPack() {
    // The sources are removed again once zipped: tests that list the root, or count its entries,
    // expect PACK.ZIP and nothing left over from making it.
    fs::create_directories(root / "src" / "SUB");
    WriteFile(root / "src" / "A.ANS", kSauced);
    WriteFile(root / "src" / "a long name.ans", "long\r\n");
    WriteFile(root / "src" / "SUB" / "DEEP.ANS", "deep\r\n");
    // EXPECT and not ASSERT, since a fatal assertion returns from its function with a value
    // expression, which a constructor does not allow.
    EXPECT_EQ(ZipInto(root / "PACK.ZIP", root / "src", {"A.ANS", "a long name.ans", "SUB"}), 0);
    fs::remove_all(root / "src");
  }
};

// FAKE.ZIP carries a ZIP's mark but no member, so it must stay a plain file of 4 + 17 = 21 bytes
// beside the real archive, which shows as a directory of size 0.
TEST(DosArchive, AnArchiveListsAsADirectoryAndItsMembersAsReadOnlyFiles) {
  ZipPack pack;
  WriteFile(pack.root / "FAKE.ZIP", "PK\x03\x04 but nothing more");
  Dos dos(DosOptionsOver(pack.root));
  EXPECT_EQ(List(dos, "C:\\*.*"),
            (std::vector<Found>{{"FAKE.ZIP", 0, 21}, {"PACK.ZIP", pc::kAttrDirectory, 0}}));
  // A DOS search attribute widens a search and does not filter it: plain files match whatever is
  // asked for, so FAKE.ZIP is found with attribute 0 although the search names read-only.
  EXPECT_EQ(List(dos, "C:\\*.*", pc::kAttrReadOnly), (std::vector<Found>{{"FAKE.ZIP", 0, 21}}))
      << "a search for files leaves the archive out, as it leaves directories out";
  const uint32_t sauced = uint32_t(kSauced.size());
  // The order is that of the bytes of the members' own names, capitals before small letters, so "a
  // long name.ans" comes after "SUB". Its short name drops the spaces, takes six letters and adds
  // "~1"; its 6 bytes are "long" with CR LF.
  EXPECT_EQ(List(dos, "C:\\PACK.ZIP\\*.*"),
            (std::vector<Found>{{".", pc::kAttrDirectory, 0},
                                {"..", pc::kAttrDirectory, 0},
                                {"A.ANS", pc::kAttrReadOnly, sauced},
                                {"SUB", pc::kAttrDirectory, 0},
                                {"ALONGN~1.ANS", pc::kAttrReadOnly, 6}}));
  EXPECT_EQ(Names(dos, "C:\\PACK.ZIP\\SUB\\*.ANS"), (Strings{"DEEP.ANS"}));
}

// ART.DAT is a ZIP under a name that does not say so and becomes a directory; the other three have
// an archive's name but no member to show, and stay files with their real sizes.
TEST(DosArchive, TheContentsDecideNotTheName) {
  TempDir root;
  WriteArchive(root / "ART.DAT", "zip", {{"IN.ANS", "in"}});
  // A tar ends in blocks of zeros, so these eight blocks of 512 bytes could pass for a tar without
  // members.
  WriteFile(root / "ZEROS.TAR", std::string(4096, '\0'));
  WriteFile(root / "EMPTY.ZIP", "");
  // A ZIP without members is only its end record, which gives the 22 bytes expected below.
  WriteArchive(root / "NONE.ZIP", "zip", {});
  Dos dos(DosOptionsOver(root));
  // An archive with no members shows nothing inside: it stays a file, as blocks of zeros do.
  EXPECT_EQ(List(dos, "*.*"), (std::vector<Found>{{"ART.DAT", pc::kAttrDirectory, 0},
                                                  {"EMPTY.ZIP", 0, 0},
                                                  {"NONE.ZIP", 0, 22},
                                                  {"ZEROS.TAR", 0, 4096}}));
}

// Starts in ART, a real folder, so the way in and out crosses the border between disk and archive
// in both directions.
TEST(DosArchive, EnteringLeavingAndANestedFolder) {
  ZipPack pack;
  fs::create_directories(pack.root / "ART");
  fs::rename(pack.root / "PACK.ZIP", pack.root / "ART" / "PACK.ZIP");
  Dos dos(DosOptionsOver(pack.root, "ART"));
  ASSERT_EQ(dos.ChangeDirectory("PACK.ZIP"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART\\PACK.ZIP");
  ASSERT_EQ(dos.ChangeDirectory("SUB"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART\\PACK.ZIP\\SUB");
  EXPECT_EQ(Names(dos, "*.*"), (Strings{".", "..", "DEEP.ANS"}));
  EXPECT_EQ(ReadMember(dos, "DEEP.ANS"), "deep\r\n");
  // The first step up goes from SUB to the archive's top, the second leaves the archive for the
  // folder that holds it.
  ASSERT_EQ(dos.ChangeDirectory(".."), pc::kDosOk);
  ASSERT_EQ(dos.ChangeDirectory(".."), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART");
  EXPECT_EQ(Names(dos, "*.*"), (Strings{".", "..", "PACK.ZIP"}));
  // A member that is a file cannot be entered, and a missing one answers with the same status.
  // Neither failure may move the current directory, as the last line checks.
  EXPECT_EQ(dos.ChangeDirectory("PACK.ZIP\\A.ANS"), pc::kDosPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory("PACK.ZIP\\NOPE"), pc::kDosPathNotFound);
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\ART");
}

// Every write format the tests can make, read back through the DOS: the bytes, and the SAUCE
// probe's seek to the last 128 bytes. An old tar ("v7tar") has no mark, only its checksum.
TEST(DosArchive, MembersReadAsFilesInEveryFormat) {
  const std::string big(300000, 'x');
  for (const std::string format : {"zip", "7zip", "ustar", "pax", "v7tar"}) {
    SCOPED_TRACE(format);
    TempDir root;
    // The archive's name is PACK in every round, without an extension, so the format has to be
    // found from the contents.
    WriteArchive(root / "PACK", format,
                 {{"ART/", "", true}, {"ART/A.ANS", kSauced}, {"BIG.ANS", big + kSauced}});
    Dos dos(DosOptionsOver(root));
    EXPECT_EQ(ReadMember(dos, "PACK\\ART\\A.ANS"), kSauced);
    EXPECT_EQ(ReadMember(dos, "C:\\PACK\\BIG.ANS"), big + kSauced);
    pc::UntypedFile file(dos);
    ASSERT_EQ(file.OpenRead("PACK\\BIG.ANS", 1), pc::kDosOk);
    int64_t size = 0;
    ASSERT_EQ(file.FileSize(size), pc::kDosOk);
    ASSERT_EQ(size_t(size), big.size() + kSauced.size());
    // Seeks from the start of the member to 128 bytes before its end, past more than 300000 bytes
    // of content, so a reader that ignores the position would return the x's.
    ASSERT_EQ(file.Seek(size - 128), pc::kDosOk);
    std::string sauce(128, '\0');
    int done = 0;
    EXPECT_EQ(file.BlockRead(sauce.data(), 128, &done), pc::kDosOk);
    EXPECT_EQ(sauce, kSauced.substr(kSauced.size() - 128));
    // A text file reads the same member through its own buffer.
    pc::TextFile text(dos);
    ASSERT_EQ(text.OpenRead("PACK\\ART\\A.ANS"), pc::kDosOk);
    std::string read;
    while (!text.AtEof()) read += char(text.ReadChar());
    // The text read ends at the 0x1A in front of the SAUCE record, so the record never shows up as
    // text.
    EXPECT_EQ(read, kSauced.substr(0, kSauced.find('\x1a')));
  }
}

// An LHA archive as the DOS packers wrote it: level-0 headers, members stored ("-lh0-"), the
// header's byte sum and the data's CRC-16 that readers check. Debian packages an LHA reader
// (lhasa) but no writer.
std::string LhaArchive(const std::vector<ArchiveMember>& members) {
  // The reflected CRC-16 with polynomial 0xA001, starting from 0 and taking the low bit first;
  // empty data therefore gives 0.
  const auto crc16 = [](const std::string& data) {
    uint16_t crc = 0;
    for (const char c : data) {
      crc ^= uint8_t(c);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  // The lowest byte first, as LHA stores its numbers: le(6, 4) gives 06 00 00 00.
  const auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
  };
  std::string archive;
  for (const ArchiveMember& member : members) {
    const uint32_t size = uint32_t(member.bytes.size());
    // The packed and the original size are the same number because "-lh0-" stores the data as it
    // is.
    std::string header = "-lh0-" + le(size, 4) + le(size, 4) + le(0x59A10000, 4) + "\x20";
    // Added as a char: a string literal would end at its zero byte and add nothing.
    header += '\0';  // level 0
    // The name's length has one byte, and so has the header's. The header takes 22 bytes besides
    // the name, so a name may have at most 233 bytes for the length to stay within 255.
    header += char(member.name.size()) + member.name + le(crc16(member.bytes), 2);
    // The sum is kept modulo 256 and covers the header without the two bytes in front of it, the
    // header's length and the sum itself.
    uint8_t sum = 0;
    for (const char c : header) sum = uint8_t(sum + uint8_t(c));
    archive += char(header.size()) + std::string(1, char(sum)) + header + member.bytes;
  }
  // A zero where the next header's length would be marks the end of the archive.
  return archive + '\0';
}

// Files too short to hold a member are known to be no archive without being read: the
// shortest archive of the formats read here that holds one is still an archive, and a file just
// shorter than that limit that begins with a format's mark stays a file.
TEST(DosArchive, TheShortestArchiveWithAMemberAndShorterFilesWithMarks) {
  TempDir root;
  // One empty member with a one-letter name: 2 bytes in front, a header of 22 + 1, no data and the
  // closing zero make 26 bytes.
  const std::string shortest = LhaArchive({{"A", ""}});
  WriteFile(root / "SHORT.LZH", shortest);
  // The marks that hold a zero byte are built with an explicit length, since the string would
  // otherwise stop at that zero.
  const std::vector<std::string> marks = {
      "PK\x03\x04", std::string("Rar!\x1a\x07\x00", 7), std::string("Rar!\x1a\x07\x01\x00", 8),
      std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8), std::string("\x16\x00-lh0-", 7)};
  std::vector<Found> expected;
  for (size_t i = 0; i < marks.size(); ++i) {
    const std::string name = "MARK" + std::to_string(i) + ".BIN";
    std::string bytes = marks[i];
    // Zeros fill each mark up to 19 bytes, so the file starts like an archive but has no room for
    // a member.
    bytes.resize(19, '\0');
    WriteFile(root / name, bytes);
    expected.push_back({name, 0, 19});
  }
  expected.push_back({"SHORT.LZH", pc::kAttrDirectory, 0});
  Dos dos(DosOptionsOver(root));
  EXPECT_EQ(List(dos, "*.*"), expected);
  EXPECT_LT(shortest.size(), 30U) << "shorter than any ZIP: the limit is tested near its edge";
  EXPECT_EQ(Names(dos, "SHORT.LZH\\*.*"), (Strings{".", "..", "A"}));
}

TEST(DosArchive, AnLhaArchiveFromTheDosYears) {
  TempDir root;
  // The second member's name holds a backslash, as DOS packers wrote paths; it has to separate
  // folders here, giving ART with DEEP.ANS in it.
  WriteFile(root / "OLD.LZH", LhaArchive({{"ACID.ANS", kSauced}, {"ART\\DEEP.ANS", "deep"}}));
  // A reader independent of the code under test goes first, so a mistake in LhaArchive fails here
  // and is not taken for one in the DOS.
  EXPECT_EQ(RunProcess({"/usr/bin/lhasa", "t", (root / "OLD.LZH").string()}).exitCode, 0)
      << "an archive that Debian's LHA tool accepts";
  Dos dos(DosOptionsOver(root));
  EXPECT_EQ(List(dos, "*.*"), (std::vector<Found>{{"OLD.LZH", pc::kAttrDirectory, 0}}));
  EXPECT_EQ(Names(dos, "OLD.LZH\\*.*"), (Strings{".", "..", "ACID.ANS", "ART"}));
  EXPECT_EQ(ReadMember(dos, "OLD.LZH\\ACID.ANS"), kSauced);
  EXPECT_EQ(ReadMember(dos, "OLD.LZH\\ART\\DEEP.ANS"), "deep");
}

// Creating is refused for a new name, an existing member, a name in a subfolder, a full path and a
// folder alike. The archive's bytes are compared before and after, and the root must still hold
// only that one file.
TEST(DosArchive, NothingInsideAnArchiveCanBeWritten) {
  ZipPack pack;
  const std::string before = ReadFile(pack.root / "PACK.ZIP");
  Dos dos(DosOptionsOver(pack.root, "PACK.ZIP"));
  EXPECT_EQ(dos.CurrentDirectory(), "C:\\PACK.ZIP");
  for (const char* name : {"wug.app", "A.ANS", "SUB\\NEW.TXT", "C:\\PACK.ZIP\\A.ANS", "SUB"}) {
    SCOPED_TRACE(name);
    pc::TextFile file(dos);
    EXPECT_EQ(file.Create(name), pc::kDosAccessDenied);
    // After the refused Create the file is not open, so a program that ignores the first status
    // gets an error from its write too.
    EXPECT_EQ(file.Write("x"), pc::kIoFileNotOpen);
  }
  pc::TextFile file(dos);
  EXPECT_EQ(file.Create("C:\\PACK.ZIP"), pc::kDosAccessDenied) << "nor is the archive replaced";
  EXPECT_EQ(ReadFile(pack.root / "PACK.ZIP"), before);
  EXPECT_EQ(fs::directory_iterator(pack.root.Path())->path().filename(), "PACK.ZIP");
  EXPECT_EQ(std::distance(fs::directory_iterator(pack.root.Path()), fs::directory_iterator()), 1);
}

// A pack is known by what it holds, except under a name that art and text go by: those files
// are listed without being opened.
TEST(DosArchive, NamesOfArtAreTakenAtTheirWord) {
  TempDir root;
  const struct {
    const char* name;
    const char* dosName;
    bool listedAsPack;
  } kCases[] = {{"pack.zip", "PACK.ZIP", true},  {"pack", "PACK", true},
                {"pack.dat", "PACK.DAT", true},  {"piece.ans", "PIECE.ANS", false},
                {"read.Nfo", "READ.NFO", false}, {"notes.TXT", "NOTES.TXT", false},
                {"ans.pak", "ANS.PAK", true}};
  // One archive is made and its bytes are copied under each name, so the name is the only thing
  // that differs between the cases.
  WriteArchive(root / "model.zip", "zip", {{"INNER.ANS", "inner"}});
  const std::string pack = ReadFile(root / "model.zip");
  fs::remove(root / "model.zip");
  std::vector<Found> expected;
  for (const auto& c : kCases) {
    WriteFile(root / c.name, pack);
    expected.push_back(c.listedAsPack ? Found{c.dosName, pc::kAttrDirectory, 0}
                                      : Found{c.dosName, 0, uint32_t(pack.size())});
  }
  // Both lists are sorted by DOS name, which keeps this test independent of the order in which the
  // DOS lists files.
  std::sort(expected.begin(), expected.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  Dos dos(DosOptionsOver(root));
  std::vector<Found> listed = List(dos, "*.*", pc::kAttrDirectory);
  std::sort(listed.begin(), listed.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  EXPECT_EQ(listed, expected);
}

TEST(DosArchive, AnArchiveMountsAsADrive) {
  ZipPack pack;
  Dos dos(DosOptionsOver(pack.root));
  ASSERT_TRUE(dos.MountDrive('D', (pack.root / "PACK.ZIP").string()));
  EXPECT_FALSE(dos.MountDrive('E', (pack.root / "NOPE.ZIP").string()));
  // DOS counts drives from 1 for A, so 4 is D.
  EXPECT_GT(dos.DiskSize(4), 0);
  // The archive's top is now a drive's root, which has no "." and ".." entries, unlike the same
  // folder seen as C:\PACK.ZIP.
  EXPECT_EQ(Names(dos, "D:\\*.*"), (Strings{"A.ANS", "SUB", "ALONGN~1.ANS"}));
  // Changing to a path with a drive letter also makes that drive the current one, so the plain
  // name DEEP.ANS below is looked up on D.
  ASSERT_EQ(dos.ChangeDirectory("D:SUB"), pc::kDosOk);
  EXPECT_EQ(dos.CurrentDirectory(), "D:\\SUB");
  EXPECT_EQ(ReadMember(dos, "DEEP.ANS"), "deep\r\n");
  EXPECT_EQ(ReadMember(dos, "D:\\A.ANS"), kSauced);
}

// Folders come back with a closing backslash and files without, and long names as their short
// form. A path to nothing, or to something below a plain file, has no DOS path.
TEST(DosArchive, HostPathsLeadIntoAnArchive) {
  ZipPack pack;
  Dos dos(DosOptionsOver(pack.root));
  const fs::path zip = pack.root / "PACK.ZIP";
  EXPECT_EQ(dos.DosPathOfHost(zip.string()), "C:\\PACK.ZIP\\");
  EXPECT_EQ(dos.DosPathOfHost((zip / "SUB").string()), "C:\\PACK.ZIP\\SUB\\");
  EXPECT_EQ(dos.DosPathOfHost((zip / "SUB" / "DEEP.ANS").string()), "C:\\PACK.ZIP\\SUB\\DEEP.ANS");
  EXPECT_EQ(dos.DosPathOfHost((zip / "a long name.ans").string()), "C:\\PACK.ZIP\\ALONGN~1.ANS");
  EXPECT_EQ(dos.DosPathOfHost((zip / "MISSING.ANS").string()), std::nullopt);
  // Refused although it would lead back to a member that exists: ".." is not followed through an
  // archive.
  EXPECT_EQ(dos.DosPathOfHost((zip / ".." / "PACK.ZIP" / "A.ANS").string()), std::nullopt);
  WriteFile(pack.root / "PLAIN.TXT", "plain");
  EXPECT_EQ(dos.DosPathOfHost((pack.root / "PLAIN.TXT" / "X").string()), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Hostile archives: a listing of what can be listed, a clear status on every open.

struct Opened {
  std::string name;
  // What the open answers; 0 is success.
  int status;
  // The member's whole content, or empty where the open is expected to fail.
  std::string bytes;
};

void ExpectOpens(Dos& dos, const std::vector<Opened>& opens) {
  for (const Opened& open : opens) {
    int status = -1;
    const std::string bytes = ReadMember(dos, open.name, &status);
    EXPECT_EQ(status, open.status) << open.name;
    EXPECT_EQ(bytes, open.bytes) << open.name;
  }
}

// Leading slashes and ".." are dropped from a member's name, not resolved: "./A/../B/C.ANS"
// becomes A\B\C.ANS, where resolving it would put B at the top and leave no A.
TEST(DosArchiveHostile, NamesThatClimbOutOrAreAbsoluteStayInside) {
  TempDir root;
  fs::create_directories(root / "IN");
  WriteArchive(root / "IN" / "BAD.ZIP", "zip",
               {{"../../UP.ANS", "up"}, {"/etc/ABS.ANS", "abs"}, {"./A/../B/C.ANS", "c"}});
  Dos dos(DosOptionsOver(root, "IN"));
  EXPECT_EQ(Names(dos, "BAD.ZIP\\*.*"), (Strings{".", "..", "A", "UP.ANS", "ETC"}));
  EXPECT_EQ(Names(dos, "BAD.ZIP\\A\\*.*"), (Strings{".", "..", "B"}));
  ExpectOpens(dos, {{"BAD.ZIP\\UP.ANS", 0, "up"},
                    {"BAD.ZIP\\ETC\\ABS.ANS", 0, "abs"},
                    {"BAD.ZIP\\A\\B\\C.ANS", 0, "c"}});
  // Where "../../UP.ANS" would land if taken as a path from IN/BAD.ZIP.
  EXPECT_FALSE(fs::exists(root / "UP.ANS"));
  // The two entries are the folder IN and BAD.ZIP itself.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root.Path()),
                          fs::recursive_directory_iterator()),
            2)
      << "nothing is unpacked onto the disk";
}

// Bytes that a DOS name cannot hold turn into "_", and a name changed this way gets "~1" even if
// it is short: 0x01, ESC and "[" before "2J" give ___2J~1. Of two equal names the first member
// wins, and a member below a name that is already a file is not listed.
TEST(DosArchiveHostile, ControlBytesInvalidUtf8AndDuplicateNames) {
  TempDir root;
  WriteArchive(root / "ODD.ZIP", "ustar",
               {{"\x01\x1b[2J.ANS", "control"},
                {"caf\xe9.ans", "latin-1"},
                {"\xff\xfe.ans", "bytes"},
                {"DUP.ANS", "first"},
                {"DUP.ANS", "second"},
                {"FILE", "a file"},
                {"FILE/UNDER.ANS", "below a file"}});
  Dos dos(DosOptionsOver(root));
  const Strings names = Names(dos, "ODD.ZIP\\*.*");
  EXPECT_EQ(names,
            (Strings{".", "..", "___2J~1.ANS", "DUP.ANS", "FILE", "CAF_~1.ANS", "__~1.ANS"}));
  for (const std::string& name : names) {
    // Printable ASCII without the space, so that no escape sequence from an archive can reach the
    // screen through a name.
    for (const char c : name) EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << name;
  }
  ExpectOpens(dos, {{"ODD.ZIP\\___2J~1.ANS", 0, "control"},
                    {"ODD.ZIP\\CAF_~1.ANS", 0, "latin-1"},
                    {"ODD.ZIP\\__~1.ANS", 0, "bytes"},
                    {"ODD.ZIP\\DUP.ANS", 0, "first"},
                    {"ODD.ZIP\\FILE", 0, "a file"}});
}

TEST(DosArchiveHostile, EncryptedOversizedAndLyingMembersAnswerWithAStatus) {
  TempDir root;
  fs::create_directories(root / "src");
  WriteFile(root / "src" / "SECRET.ANS", "secret");
  // One byte over the limit. It is still listed with its true size; only the open is refused.
  WriteFile(root / "src" / "HUGE.BIN", std::string(pc::kMaxMemberBytes + 1, '\0'));
  WriteFile(root / "src" / "FINE.ANS", "fine!");
  WriteFile(root / "src" / "LIAR.ANS", "0123456789");
  ASSERT_EQ(ZipInto(root / "LOCK.ZIP", root / "src", {"SECRET.ANS"}, {"-P", "pass"}), 0);
  ASSERT_EQ(ZipInto(root / "BOMB.ZIP", root / "src", {"HUGE.BIN", "FINE.ANS"}), 0);
  // Stored without compression, so that the size field holds a plain 10 and the data really is 10
  // bytes long.
  ASSERT_EQ(ZipInto(root / "LIAR.ZIP", root / "src", {"LIAR.ANS"}, {"-0"}), 0);
  fs::remove_all(root / "src");
  // The liar states 5 bytes where it stores 10: in its local header and its central directory.
  std::string liar = ReadFile(root / "LIAR.ZIP");
  for (const std::string signature : {"PK\x03\x04", "PK\x01\x02"}) {
    const size_t header = liar.find(signature);
    ASSERT_NE(header, std::string::npos);
    // The uncompressed size lies 22 bytes into a local header and 24 into a central directory
    // entry; the signature's third byte, 3 or 1, tells which one this is.
    const size_t sizeField = header + (signature[2] == 3 ? 22 : 24);
    // Confirms the offset before the byte is changed. The low byte is enough, as the size is below
    // 256.
    ASSERT_EQ(liar[sizeField], 10);
    liar[sizeField] = 5;
  }
  WriteFile(root / "LIAR.ZIP", liar);
  EXPECT_LT(fs::file_size(root / "BOMB.ZIP"), 1u << 20) << "a small archive for a large member";

  Dos dos(DosOptionsOver(root));
  EXPECT_EQ(
      List(dos, "BOMB.ZIP\\*.*", 0),
      (std::vector<Found>{{"FINE.ANS", pc::kAttrReadOnly, 5},
                          {"HUGE.BIN", pc::kAttrReadOnly, uint32_t(pc::kMaxMemberBytes + 1)}}));
  // An encrypted member is denied, while an oversized or lying one is a read fault and hands out
  // no partial data. FINE.ANS still opens beside the oversized member.
  ExpectOpens(dos, {{"LOCK.ZIP\\SECRET.ANS", pc::kDosAccessDenied, ""},
                    {"BOMB.ZIP\\HUGE.BIN", pc::kDosReadFault, ""},
                    {"BOMB.ZIP\\FINE.ANS", 0, "fine!"},
                    {"LIAR.ZIP\\LIAR.ANS", pc::kDosReadFault, ""}});
}

TEST(DosArchiveHostile, TruncatedAndCorruptArchivesListWhatTheyCan) {
  TempDir root;
  std::vector<ArchiveMember> members;
  for (int i = 0; i < 20; ++i) {
    // Each member repeats its own letter, M2 "c" and M4 "e", so reading the wrong member would
    // show in the bytes.
    members.push_back({"M" + std::to_string(i) + ".ANS", std::string(2000, char('a' + i))});
  }
  WriteArchive(root / "WHOLE.ZIP", "zip", members);
  const std::string whole = ReadFile(root / "WHOLE.ZIP");
  // A ZIP keeps its directory at the end, so the first half has lost it and only the members'
  // local headers remain to list from.
  WriteFile(root / "CUT.ZIP", whole.substr(0, whole.size() / 2));
  // Damage in M3's compressed data, after its local header's name and extra field.
  std::string damaged = whole;
  // The name is found first, in its local header, and the search then goes backwards to the
  // signature that starts this header.
  const size_t header = damaged.rfind("PK\x03\x04", damaged.find("M3.ANS"));
  ASSERT_NE(header, std::string::npos);
  const auto field = [&](size_t at) {
    return size_t(uint8_t(damaged[at])) | size_t(uint8_t(damaged[at + 1])) << 8;
  };
  // A local header has 30 fixed bytes; the two-byte lengths at 26 and 28 are those of the name and
  // the extra field that follow it. For M3.ANS the data starts at 30 + 6 + the extra field's
  // length.
  const size_t data = header + 30 + field(header + 26) + field(header + 28);
  for (size_t i = 0; i < 6; ++i) damaged[data + i] = char(damaged[data + i] ^ 0x5A);
  WriteFile(root / "BROKEN.ZIP", damaged);
  Dos dos(DosOptionsOver(root));

  const Strings cut = Names(dos, "CUT.ZIP\\*.*");
  // The counts include "." and "..": the whole archive would give 22 entries, so a cut one must
  // give more than 2 and fewer than 22.
  ASSERT_GT(cut.size(), 2u) << "the members before the cut are listed";
  EXPECT_LT(cut.size(), 22u);
  for (size_t i = 2; i < cut.size(); ++i) {
    int status = -1;
    const std::string bytes = ReadMember(dos, "CUT.ZIP\\" + cut[i], &status);
    // The member at the cut may be listed with only part of its data there. Its open may fail, but
    // it must not succeed with fewer than the 2000 bytes.
    EXPECT_TRUE(status == pc::kDosOk || status == pc::kDosReadFault) << cut[i] << ": " << status;
    if (status == pc::kDosOk) {
      EXPECT_EQ(bytes.size(), 2000u) << cut[i];
    }
  }
  // Damage inside a member's data does not touch the listing; it shows only when M3 is opened, and
  // its neighbours still read whole.
  EXPECT_EQ(Names(dos, "BROKEN.ZIP\\*.*").size(), 22u);
  ExpectOpens(dos, {{"BROKEN.ZIP\\M2.ANS", 0, std::string(2000, 'c')},
                    {"BROKEN.ZIP\\M3.ANS", pc::kDosReadFault, ""},
                    {"BROKEN.ZIP\\M4.ANS", 0, std::string(2000, 'e')}});
}

TEST(DosArchiveHostile, AHundredThousandMembersAllList) {
  TempDir root;
  std::vector<ArchiveMember> members;
  for (int i = 0; i < 100000; ++i) members.push_back({"F" + std::to_string(i) + ".A", "x"});
  WriteArchive(root / "MANY.ZIP", "zip", members);
  Dos dos(DosOptionsOver(root));
  // The members plus "." and "..". The longest name, F99999.A, fits 8.3, so the names read below
  // need no "~" form.
  EXPECT_EQ(List(dos, "MANY.ZIP\\*.*").size(), 100002u);
  EXPECT_EQ(ReadMember(dos, "MANY.ZIP\\F99999.A"), "x");
  EXPECT_EQ(ReadMember(dos, "MANY.ZIP\\F5.A"), "x");
}

}  // namespace
