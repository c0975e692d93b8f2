// Packs as the index reads them once: a member's SAUCE end without its body, members opened
// in any order, a forced end and the decompression budget of a solid archive, the note for a
// member too large to open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos/archive.h"
#include "pc/dos/dos.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::shared_ptr<pc::ArchiveIndex> IndexOf(const fs::path& path, uint64_t kept,
                                          const std::atomic<bool>* stop = nullptr) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return pc::ArchiveIndex::Read(path.string(), pc::FileIdentity::Of(st), stop, kept);
}

uint32_t MemberNamed(const pc::ArchiveIndex& index, const std::string& name) {
  for (uint32_t node = 1; node < index.NodeCount(); ++node) {
    if (index.Node(node).name == name) return node;
  }
  ADD_FAILURE() << name << " is not listed";
  return 0;
}

std::string ReadAt(pc::ByteSource& bytes, uint64_t offset, size_t count) {
  std::string read(count, '\0');
  size_t done = 0;
  EXPECT_EQ(bytes.ReadAt(offset, read.data(), count, done), pc::kDosOk);
  read.resize(done);
  return read;
}

std::string Piece(int i, size_t bodyBytes) {
  return std::string(bodyBytes, char('A' + i % 26)) + "\x1a" +
         SauceRecord("TITLE " + std::to_string(i), "AUTHOR");
}

// A format, and how many times reading a member's body through decompresses it: none for tar,
// whose members are read from their place in the file.
struct PackFormat {
  const char* name;
  uint64_t bodyReads;
};

class SauceEndWithoutBody : public testing::TestWithParam<PackFormat> {};

// The probe's reads (the size, then the last 128 bytes) decompress nothing; the first read of
// the body decompresses it at most once, and gives the same bytes.
TEST_P(SauceEndWithoutBody, TheTitleComesFromTheIndex) {
  TempDir root;
  const std::string piece = Piece(3, 40000);
  WriteArchive(root / "PACK", GetParam().name, {{"A.ANS", Piece(1, 100)}, {"B.ANS", piece}});
  const auto index = IndexOf(root / "PACK", /*kept=*/0);
  ASSERT_TRUE(index);
  std::unique_ptr<pc::ByteSource> bytes;
  ASSERT_EQ(index->OpenMember(MemberNamed(*index, "B.ANS"), bytes), pc::kDosOk);
  ASSERT_EQ(bytes->Size(), piece.size());
  const std::string record = ReadAt(*bytes, piece.size() - 128, 128);
  EXPECT_EQ(record, piece.substr(piece.size() - 128));
  EXPECT_EQ(record.substr(7, 7), "TITLE 3");
  EXPECT_EQ(index->MemberReads(), 0u);
  EXPECT_EQ(ReadAt(*bytes, 0, piece.size()), piece);
  EXPECT_EQ(ReadAt(*bytes, 5, 10), piece.substr(5, 10));
  EXPECT_EQ(index->MemberReads(), GetParam().bodyReads);
}

INSTANTIATE_TEST_SUITE_P(Formats, SauceEndWithoutBody,
                         testing::Values(PackFormat{"zip", 1}, PackFormat{"ustar", 0},
                                         PackFormat{"7zip", 1}),
                         [](const testing::TestParamInfo<PackFormat>& format) {
                           return std::string(format.param.name);
                         });

// A zip member stored as it is, made by zip -0: one larger than a SAUCE probe reads is read from
// its place in the file, so neither its end nor its body is decompressed; a byte of its body
// changed gives its end all the same and a read fault for the body, whose CRC no longer holds.
// One no larger than the probe is checked by the listing, and its open is refused.
struct StoredCase {
  const char* label;
  size_t bodyBytes;
  bool damaged;
  int openStatus;
  int bodyStatus;
};

class StoredZipMember : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredZipMember, IsReadInPlaceAndItsCrcChecked) {
  const StoredCase& c = GetParam();
  TempDir root;
  const std::string piece = Piece(3, c.bodyBytes);
  fs::create_directories(root / "src");
  WriteFile(root / "src" / "A.ANS", Piece(1, c.bodyBytes));  // placed too: B follows it
  WriteFile(root / "src" / "B.ANS", piece);
  ASSERT_EQ(ZipInto(root / "PACK.ZIP", root / "src", {"A.ANS", "B.ANS"}, {"-0"}), 0);
  if (c.damaged) {
    std::string zip = ReadFile(root / "PACK.ZIP");
    const size_t body = zip.find(std::string(10, 'D'));
    ASSERT_NE(body, std::string::npos);
    zip[body] = 'x';
    WriteFile(root / "PACK.ZIP", zip);
  }
  const auto index = IndexOf(root / "PACK.ZIP", /*kept=*/0);
  ASSERT_TRUE(index);
  std::unique_ptr<pc::ByteSource> bytes;
  ASSERT_EQ(index->OpenMember(MemberNamed(*index, "B.ANS"), bytes), c.openStatus);
  if (c.openStatus != pc::kDosOk) return;
  ASSERT_EQ(bytes->Size(), piece.size());
  const std::string record = ReadAt(*bytes, piece.size() - 128, 128);
  EXPECT_EQ(record.substr(7, 7), "TITLE 3");
  std::string body(piece.size(), '\0');
  size_t done = 0;
  EXPECT_EQ(bytes->ReadAt(0, body.data(), body.size(), done), c.bodyStatus);
  if (c.bodyStatus == pc::kDosOk) {
    EXPECT_EQ(body, piece);
  }
  EXPECT_EQ(bytes->ReadAt(0, body.data(), 16, done), c.bodyStatus) << "and again";
  EXPECT_EQ(index->MemberReads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredZipMember,
    testing::Values(StoredCase{"Whole", 40000, false, pc::kDosOk, pc::kDosOk},
                    StoredCase{"DamagedBody", 40000, true, pc::kDosOk, pc::kDosReadFault},
                    StoredCase{"DamagedSmall", 1000, true, pc::kDosReadFault, pc::kDosOk}),
    [](const testing::TestParamInfo<StoredCase>& c) { return std::string(c.param.label); });

// Members opened in a shuffled order, with nothing kept from the listing and with all of it,
// give each its own bytes; with nothing kept, a member read past on the way to a later one is
// not decompressed again when it is asked for next.
TEST(DosCollection, MembersOpenInAnyOrder) {
  TempDir root;
  std::vector<ArchiveMember> members;
  for (int i = 0; i < 60; ++i) members.push_back({"P" + std::to_string(100 + i), Piece(i, 300)});
  WriteArchive(root / "PACK.ZIP", "zip", members);
  std::vector<size_t> order(members.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (const uint64_t kept : {uint64_t(0), pc::kKeptMemberBytes}) {
    const auto index = IndexOf(root / "PACK.ZIP", kept);
    ASSERT_TRUE(index);
    for (const size_t i : order) {
      std::unique_ptr<pc::ByteSource> bytes;
      ASSERT_EQ(index->OpenMember(MemberNamed(*index, members[i].name), bytes), pc::kDosOk);
      EXPECT_EQ(ReadAt(*bytes, 0, 1000), members[i].bytes) << members[i].name;
    }
    if (kept > 0) {
      EXPECT_EQ(index->MemberReads(), 0u);
    }
  }
  const auto index = IndexOf(root / "PACK.ZIP", 0);
  for (const size_t i : {10, 9, 8}) {  // the reader reads past 8 and 9 to reach 10
    std::unique_ptr<pc::ByteSource> bytes;
    ASSERT_EQ(index->OpenMember(MemberNamed(*index, members[i].name), bytes), pc::kDosOk);
    EXPECT_EQ(ReadAt(*bytes, 0, 1000), members[i].bytes);
  }
  EXPECT_EQ(index->MemberReads(), 1u);
}

// A solid 7z with more zeros ahead of its last piece than a listing may decompress: listed in
// part, and a forced end during the listing makes it give up at once.
class SolidSeven : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("7zz");
    fs::create_directories(root_ / "src");
    {
      std::ofstream zeros(root_ / "src" / "ZEROS.BIN", std::ios::binary);
      zeros.close();
      fs::resize_file(root_ / "src" / "ZEROS.BIN", kZeros);
    }
    WriteFile(root_ / "src" / "ZZ.ANS", Piece(1, 200));
    const ProcessResult made = RunProcess({FindInPath("7zz"), "a", "-bd", "-ms=on", "-mx=1",
                                           (root_ / "SOLID.7Z").string(), "ZEROS.BIN", "ZZ.ANS"},
                                          root_ / "src");
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  static constexpr uint64_t kZeros = uint64_t(1) << 30;
  TempDir root_;
};

TEST_F(SolidSeven, ListsInPartWithinTheBudget) {
  const auto index = IndexOf(root_ / "SOLID.7Z", pc::kKeptMemberBytes);
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->ListedInPart());
  for (uint32_t node = 1; node < index->NodeCount(); ++node) {
    EXPECT_NE(index->Node(node).name, "ZZ.ANS");  // beyond the budget
  }
}

TEST_F(SolidSeven, AForcedEndStopsTheListingAtOnce) {
  std::atomic<bool> stop{false};
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  const auto index = IndexOf(root_ / "SOLID.7Z", pc::kKeptMemberBytes, &stop);
  const auto took = std::chrono::steady_clock::now() - started;
  ender.join();
  EXPECT_FALSE(index);  // cut short: nothing is kept of it
  EXPECT_LT(took, std::chrono::milliseconds(500));
}

// The whole program, headless, over the solid 7z: SIGTERM while the listing decompresses ends
// the run within the break's grace period.
TEST_F(SolidSeven, SigtermDuringTheListingEndsTheRunWithinTheGrace) {
  constexpr auto kGrace = std::chrono::seconds(2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execl(TESSERA_BINARY, TESSERA_BINARY, "--headless", (root_ / "SOLID.7Z").c_str(), nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the listing
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - sent < kGrace + std::chrono::seconds(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto took = std::chrono::steady_clock::now() - sent;
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(ended, child) << "still running after the grace period";
  EXPECT_LE(took, kGrace);
  EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
}

// A member over the size a member may be: the DOS error, and a note for the host that names it.
TEST(DosCollection, AMemberTooLargeToOpenIsNoted) {
  TempDir root;
  WriteArchive(root / "BIG.ZIP", "zip",
               {{"HUGE.ANS", std::string(pc::kMaxMemberBytes + 1, ' ')}, {"SMALL.ANS", "x"}});
  pc::Dos dos(DosOptionsOver(root));
  int handle = -1;
  EXPECT_EQ(dos.OpenForReading("C:\\BIG.ZIP\\SMALL.ANS", handle), pc::kDosOk);
  EXPECT_TRUE(dos.ArchiveNotes().empty());
  EXPECT_EQ(dos.OpenForReading("C:\\BIG.ZIP\\HUGE.ANS", handle), pc::kDosReadFault);
  const std::vector<std::string> notes = dos.ArchiveNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("BIG.ZIP/HUGE.ANS: not opened: larger than the 64 MiB"),
            std::string::npos)
      << notes[0];
}

}  // namespace
