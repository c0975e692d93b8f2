// DOS's own file handles over a host file and an archive member alike: reads, seeks past the
// end, sizes, handles that are not open, many open at once, the lowest free handle reused, and
// a written file's directory looked at afresh when the file is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::string Content() {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += char('A' + i % 26);
  return bytes;
}

// A drive with the same bytes as a host file and as a member of a ZIP pack.
struct Drive {
  TempDir root;
  Drive() {
    WriteFile(root / "ART.ANS", Content());
    WriteArchive(root / "PACK.ZIP", "zip", {{"ART.ANS", Content()}});
  }
};

const char* const kSources[] = {"ART.ANS", "PACK.ZIP\\ART.ANS"};

std::string ReadAt(pc::Dos& dos, int handle, int64_t position, size_t bytes) {
  std::string out(bytes, '\0');
  size_t done = 0;
  EXPECT_EQ(dos.Seek(handle, position), pc::kDosOk);
  EXPECT_EQ(dos.Read(handle, out.data(), out.size(), done), pc::kDosOk);
  out.resize(done);
  return out;
}

TEST(DosHandles, AHostFileAndAMemberReadSeekAndCloseAlike) {
  Drive drive;
  pc::Dos dos(DosOptionsOver(drive.root));
  const std::string content = Content();
  for (const char* source : kSources) {
    SCOPED_TRACE(source);
    int handle = -1;
    ASSERT_EQ(dos.OpenForReading(source, handle), pc::kDosOk);
    uint64_t size = 0;
    EXPECT_EQ(dos.FileSize(handle, size), pc::kDosOk);
    EXPECT_EQ(size, content.size());
    std::string whole(content.size() + 10, '\0');
    size_t done = 0;
    EXPECT_EQ(dos.Read(handle, whole.data(), whole.size(), done), pc::kDosOk);
    EXPECT_EQ(whole.substr(0, done), content);
    EXPECT_EQ(dos.Read(handle, whole.data(), whole.size(), done), pc::kDosOk);
    EXPECT_EQ(done, 0u);  // at the end
    EXPECT_EQ(ReadAt(dos, handle, 2990, 100), content.substr(2990));
    EXPECT_EQ(ReadAt(dos, handle, 100, 5), content.substr(100, 5));
    EXPECT_EQ(ReadAt(dos, handle, 5000, 10), "");  // past the end: allowed, nothing there
    EXPECT_EQ(dos.Seek(handle, -1), pc::kDosAccessDenied);
    EXPECT_EQ(dos.Write(handle, "x", 1, done), pc::kDosAccessDenied);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(dos.Close(handle), pc::kDosOk);
    EXPECT_EQ(dos.Close(handle), pc::kDosInvalidHandle);
    EXPECT_EQ(dos.Read(handle, whole.data(), 1, done), pc::kDosInvalidHandle);
  }
}

TEST(DosHandles, AHandleThatIsNotOpenIsInvalidForEveryCall) {
  TempDir root;
  pc::Dos dos(DosOptionsOver(root));
  char byte = 0;
  size_t done = 1;
  uint64_t size = 1;
  for (const int handle : {-1, 0, 4, pc::kFirstFileHandle, 1000}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(dos.Read(handle, &byte, 1, done), pc::kDosInvalidHandle);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(dos.Write(handle, &byte, 1, done), pc::kDosInvalidHandle);
    EXPECT_EQ(dos.Seek(handle, 0), pc::kDosInvalidHandle);
    EXPECT_EQ(dos.FileSize(handle, size), pc::kDosInvalidHandle);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(dos.Close(handle), pc::kDosInvalidHandle);
  }
}

TEST(DosHandles, ManyOpenAtOnceEachKeepItsOwnPosition) {
  Drive drive;
  pc::Dos dos(DosOptionsOver(drive.root));
  const std::string content = Content();
  constexpr int kOpen = 200;
  std::vector<int> handles;
  for (int i = 0; i < kOpen; ++i) {
    int handle = -1;
    ASSERT_EQ(dos.OpenForReading(kSources[i % 2], handle), pc::kDosOk) << i;
    handles.push_back(handle);
  }
  for (int i = 0; i < kOpen; ++i) ASSERT_EQ(dos.Seek(handles[size_t(i)], i * 7), pc::kDosOk);
  for (int i = 0; i < kOpen; ++i) {
    char two[2] = {};
    size_t done = 0;
    ASSERT_EQ(dos.Read(handles[size_t(i)], two, 2, done), pc::kDosOk);
    EXPECT_EQ(std::string(two, done), content.substr(size_t(i) * 7, 2)) << i;
  }
  std::vector<int> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(sorted.front(), pc::kFirstFileHandle);
  for (const int handle : handles) EXPECT_EQ(dos.Close(handle), pc::kDosOk);
}

TEST(DosHandles, TheLowestFreeHandleIsGivenOut) {
  Drive drive;
  pc::Dos dos(DosOptionsOver(drive.root));
  int a = -1, b = -1, c = -1;
  ASSERT_EQ(dos.OpenForReading("ART.ANS", a), pc::kDosOk);
  ASSERT_EQ(dos.OpenForReading("PACK.ZIP\\ART.ANS", b), pc::kDosOk);
  ASSERT_EQ(dos.CreateForWriting("NEW.TXT", c), pc::kDosOk);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({5, 6, 7}));
  ASSERT_EQ(dos.Close(b), pc::kDosOk);
  int reused = -1;
  ASSERT_EQ(dos.OpenForReading("ART.ANS", reused), pc::kDosOk);
  EXPECT_EQ(reused, b);
  // The handle now names the new file, and the one closed before is gone from the host's view.
  EXPECT_EQ(ReadAt(dos, reused, 0, 3), "ABC");
  EXPECT_EQ(dos.FileOpenForReading(), "C:\\ART.ANS");
  ASSERT_EQ(dos.Close(reused), pc::kDosOk);
  ASSERT_EQ(dos.Close(a), pc::kDosOk);
  EXPECT_EQ(dos.FileOpenForReading(), "");
  ASSERT_EQ(dos.Close(c), pc::kDosOk);
}

TEST(DosHandles, AWrittenFileShowsItsNewSizeOnceClosed) {
  TempDir root;
  WriteFile(root / "OLD.TXT", "");
  // A directory that changed long ago: its listing and looks are kept while it stays so.
  const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, root.Path().c_str(), longAgo, 0), 0);
  pc::Dos dos(DosOptionsOver(root));
  const auto listedSize = [&dos] {
    pc::SearchRec rec;
    EXPECT_EQ(dos.FindFirst("OLD.TXT", 0, rec), pc::kDosOk);
    return rec.size;
  };
  int handle = -1;
  ASSERT_EQ(dos.CreateForWriting("OLD.TXT", handle), pc::kDosOk);
  EXPECT_EQ(listedSize(), 0u);
  size_t done = 0;
  ASSERT_EQ(dos.Write(handle, "0123456789", 10, done), pc::kDosOk);
  EXPECT_EQ(done, 10u);
  char byte = 0;
  EXPECT_EQ(dos.Read(handle, &byte, 1, done), pc::kDosAccessDenied);
  ASSERT_EQ(dos.Close(handle), pc::kDosOk);
  EXPECT_EQ(listedSize(), 10u);
}

}  // namespace
