// The memory files that hold archive members while they are open: the host's own kind (a sealed
// memfd) and the unlinked file that stands in for it where the host has none, each read back as
// the DOS reads a member.
#include "pc/dos/memory_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// A piece of art's size, with a tail where a SAUCE record would be.
std::string Bytes() {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += char('A' + i % 26);
  return bytes + std::string(128, 'S');
}

// Writes the bytes (sealing them when asked) and reads them back from the start and from the
// last 128 bytes.
void ExpectReadsBack(int fd, bool seal) {
  ASSERT_GE(fd, 0);
  const std::string bytes = Bytes();
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  if (seal) {
    ASSERT_TRUE(pc::SealMemoryFile(fd));
  }
  std::string whole(bytes.size() + 1, '\0');
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(read(fd, whole.data(), whole.size()), ssize_t(bytes.size()));
  whole.resize(bytes.size());
  EXPECT_EQ(whole, bytes);
  std::string tail(128, '\0');
  ASSERT_EQ(lseek(fd, -128, SEEK_END), off_t(bytes.size() - 128));
  EXPECT_EQ(read(fd, tail.data(), tail.size()), 128);
  EXPECT_EQ(tail, std::string(128, 'S'));
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(MemoryFileTest, HostMemoryFileReadsBackAndRefusesChangesOnceSealed) {
  const int fd = pc::NewMemoryFile();
  ExpectReadsBack(fd, /*seal=*/true);
  EXPECT_LT(write(fd, "x", 1), 0);
  EXPECT_NE(ftruncate(fd, 0), 0);
  close(fd);
}

TEST(MemoryFileTest, UnlinkedFileReadsBackAndLeavesItsFolderEmpty) {
  const TempDir folder;
  const int fd = pc::NewUnlinkedFile(folder.Path().string());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  // Seals are the host memfd's own: on the web page, where this file stands in for one, nothing
  // but the descriptor reaches it.
  ExpectReadsBack(fd, /*seal=*/false);
  close(fd);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(MemoryFileTest, UnlinkedFileInAMissingFolderFails) {
  const TempDir folder;
  EXPECT_EQ(pc::NewUnlinkedFile((folder / "missing").string()), -1);
}

}  // namespace
