// Text and untyped files over real files: the reader's rules, writing through the 128-byte
// buffer, the untyped file's records, and every file status made by a real failure.
#include "pc/runtime/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using pc::Dos;
using pc::DosOptions;
using pc::TextFile;
using pc::UntypedFile;
using namespace testing_support;

// Reads a text file as the art loader does, one step per letter of `steps`:
// r = ReadChar, e = AtEof, l = AtEoln, s = SkipLineEnd. The trace shows each result:
// a byte as two hex digits, a truth as T or F, "-" for a skip.
std::string Trace(TextFile& file, std::string_view steps) {
  std::string trace;
  char text[4];
  for (char step : steps) {
    if (!trace.empty()) trace += ' ';
    switch (step) {
      case 'r':
        std::snprintf(text, sizeof text, "%02X", file.ReadChar());
        trace += text;
        break;
      case 'e':
        trace += file.AtEof() ? 'T' : 'F';
        break;
      case 'l':
        trace += file.AtEoln() ? 'T' : 'F';
        break;
      default:
        file.SkipLineEnd();
        trace += '-';
        break;
    }
  }
  return trace;
}

TEST(DosTextFile, TheReaderReturnsEveryByteAndStopsAtTheFirstCtrlZ) {
  struct Case {
    std::string content;
    const char* steps;
    const char* trace;
  };
  const Case cases[] = {
      {"", "erre", "T 1A 1A T"},
      {"A", "lrelr", "F 41 T T 1A"},
      {"A\r\nB", "rlrrre", "41 T 0D 0A 42 T"},  // CR and LF are bytes like any other
      {"\x1A"
       "after",
       "errr", "T 1A 1A 1A"},
      {"ab\x1A"
       "cd",
       "rrerr", "61 62 T 1A 1A"},             // bytes after the Ctrl-Z are never read
      {"\n\nX", "lrlrlr", "F 0A F 0A F 58"},  // a lone LF is no line end
      {"\r\n\r\nX", "l-l-lr", "T - T - F 58"},
      {"A\r\n\nB", "r-rr", "41 - 0A 42"},  // one LF only, right after the CR
      {"A\rB", "r-r", "41 - 42"},          // a CR without an LF
      {"AB\r\nC", "-r", "- 43"},           // a skip away from a line end goes through it
      {"A\r\x1A"
       "B",
       "r-er", "41 - T 1A"},
      {"AB", "-e-r", "- T - 1A"},  // nothing to skip at the end
      {"A\x1A\r\n", "r-er", "41 - T 1A"},
      {std::string("\0\xFF\x0C", 3), "rrrle", "00 FF 0C T T"},
  };
  for (const Case& c : cases) {
    TempDir root;
    WriteFile(root / "art.ans", c.content);
    Dos dos(DosOptionsOver(root));
    TextFile file(dos);
    ASSERT_EQ(file.OpenRead("ART.ANS"), pc::kDosOk);
    EXPECT_EQ(Trace(file, c.steps), c.trace) << testing::PrintToString(c.content);
    EXPECT_EQ(file.ReadStatus(), pc::kDosOk);
    EXPECT_EQ(file.Close(), pc::kDosOk);
  }
}

TEST(DosTextFile, ReadingCrossesTheBufferWithoutLosingAByte) {
  TempDir root;
  constexpr size_t kArtBytes = 100'000;  // several read buffers
  std::string content;
  for (size_t i = 0; i < kArtBytes; ++i) content += char(i % 251 == 26 ? 'z' : i % 251);
  content +=
      "\r\n\x1A"
      "tail";
  WriteFile(root / "big.ans", content);
  const std::string beforeTheMark = content.substr(0, kArtBytes + 2);
  Dos dos(DosOptionsOver(root));
  TextFile file(dos);
  ASSERT_EQ(file.OpenRead("big.ans"), pc::kDosOk);
  std::string read;
  while (!file.AtEof()) read += char(file.ReadChar());
  EXPECT_EQ(read, beforeTheMark);
  // The same bytes a block at a time, mixed with single bytes; the blocks stop at the 1Ah.
  ASSERT_EQ(file.OpenRead("big.ans"), pc::kDosOk);
  read.clear();
  for (std::string_view block = file.Buffered(); !block.empty(); block = file.Buffered()) {
    const std::string_view taken = block.substr(0, 999);
    read += taken;
    file.Consume(taken.size());
    if (!file.AtEof()) read += char(file.ReadChar());
  }
  EXPECT_EQ(read, beforeTheMark);
  EXPECT_TRUE(file.AtEof());
  EXPECT_EQ(file.ReadChar(), 0x1A);
  file.Close();
  EXPECT_TRUE(file.Buffered().empty());
  EXPECT_EQ(file.ReadStatus(), pc::kIoFileNotOpen);
}

TEST(DosTextFile, WritingGoesThroughA128ByteBufferFlushedWhenFullAndAtClose) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  TextFile file(dos);
  ASSERT_EQ(file.Create("wug.app"), pc::kDosOk);
  EXPECT_TRUE(fs::exists(root / "wug.app"));
  ASSERT_EQ(file.Write(std::string(100, 'a')), pc::kDosOk);
  EXPECT_EQ(fs::file_size(root / "wug.app"), 0u);
  ASSERT_EQ(file.Write(std::string(40, 'b')), pc::kDosOk);
  EXPECT_EQ(fs::file_size(root / "wug.app"), 128u);
  ASSERT_EQ(file.WriteLineEnd(), pc::kDosOk);
  ASSERT_EQ(file.Write(std::string(300, 'c')), pc::kDosOk);
  EXPECT_EQ(fs::file_size(root / "wug.app"), 384u);
  ASSERT_EQ(file.Close(), pc::kDosOk);
  EXPECT_EQ(ReadFile(root / "wug.app"),
            std::string(100, 'a') + std::string(40, 'b') + "\r\n" + std::string(300, 'c'));
  EXPECT_EQ(file.Close(), pc::kIoFileNotOpen);
}

TEST(DosTextFile, CreateTruncatesTheFileThatHasTheDosName) {
  TempDir root;
  WriteFile(root / "Wug.App", std::string(3000, 'x'));
  WriteFile(root / "a-long-name.txt", std::string(3000, 'y'));
  Dos dos(DosOptionsOver(root));
  TextFile file(dos);
  ASSERT_EQ(file.Create("WUG.APP"), pc::kDosOk);
  ASSERT_EQ(file.Write("new"), pc::kDosOk);
  ASSERT_EQ(file.Close(), pc::kDosOk);
  EXPECT_EQ(ReadFile(root / "Wug.App"), "new");
  ASSERT_EQ(file.Create("a-long~1.txt"), pc::kDosOk);  // by its alias
  ASSERT_EQ(file.Close(), pc::kDosOk);
  EXPECT_EQ(ReadFile(root / "a-long-name.txt"), "");
  // A new file takes the name as the program wrote it, cut to 8.3 as DOS cuts it.
  ASSERT_EQ(file.Create("LongerName.Text"), pc::kDosOk);
  ASSERT_EQ(file.Close(), pc::kDosOk);
  EXPECT_TRUE(fs::exists(root / "LongerNa.Tex"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LongerNa.Tex", "Wug.App", "a-long-name.txt"}));
}

TEST(DosFiles, TheHostSeesTheFileOpenForReadingAndTheFilesWritten) {
  TempDir root;
  fs::create_directory(root / "Art");
  WriteFile(root / "Art" / "a-long-name.ans", "x");
  WriteFile(root / "Art" / "SHORT.ANS", "y");
  Dos dos(DosOptionsOver(root, "Art"));
  EXPECT_EQ(dos.FileOpenForReading(), "");
  TextFile outer(dos);
  UntypedFile inner(dos);
  ASSERT_EQ(outer.OpenRead("a-long~1.ans"), pc::kDosOk);
  EXPECT_EQ(dos.FileOpenForReading(), "C:\\ART\\A-LONG~1.ANS");
  ASSERT_EQ(inner.OpenRead("C:\\short.ans", 1), pc::kDosFileNotFound);
  EXPECT_EQ(dos.FileOpenForReading(), "C:\\ART\\A-LONG~1.ANS");
  ASSERT_EQ(inner.OpenRead("short.ans", 1), pc::kDosOk);
  EXPECT_EQ(dos.FileOpenForReading(), "C:\\ART\\SHORT.ANS");  // the newest
  ASSERT_EQ(inner.Close(), pc::kDosOk);
  EXPECT_EQ(dos.FileOpenForReading(), "C:\\ART\\A-LONG~1.ANS");
  ASSERT_EQ(outer.Close(), pc::kDosOk);
  EXPECT_EQ(dos.FileOpenForReading(), "");

  // Written files by host path, each once; a file only read is not among them.
  TextFile writer(dos);
  for (const char* name : {"WUG.APP", "..\\OTHER.TXT", "wug.app"}) {
    ASSERT_EQ(writer.Create(name), pc::kDosOk) << name;
    ASSERT_EQ(writer.Close(), pc::kDosOk);
  }
  const std::string top = fs::canonical(root.Path()).string();
  EXPECT_EQ(dos.FilesWritten(),
            (std::vector<std::string>{top + "/Art/WUG.APP", top + "/OTHER.TXT"}));
  EXPECT_EQ(dos.FileOpenForReading(), "");
}

TEST(DosTextFile, ReadingAndWritingTheWrongWayRound) {
  TempDir root;
  WriteFile(root / "in.txt", "x");
  Dos dos(DosOptionsOver(root));
  TextFile file(dos);
  EXPECT_EQ(file.Write("x"), pc::kIoFileNotOpen);
  EXPECT_EQ(file.ReadChar(), 0x1A);
  EXPECT_EQ(file.ReadStatus(), pc::kIoFileNotOpen);
  EXPECT_TRUE(file.AtEof());
  ASSERT_EQ(file.OpenRead("IN.TXT"), pc::kDosOk);
  EXPECT_EQ(file.ReadStatus(), pc::kDosOk);
  EXPECT_EQ(file.Write("x"), pc::kIoFileNotOpenForOutput);
  ASSERT_EQ(file.Create("OUT.TXT"), pc::kDosOk);  // closes IN.TXT first
  EXPECT_EQ(file.ReadChar(), 0x1A);
  EXPECT_EQ(file.ReadStatus(), pc::kIoFileNotOpenForInput);
  EXPECT_EQ(file.Close(), pc::kDosOk);
  EXPECT_EQ(ReadFile(root / "in.txt"), "x");
}

struct StatusCase {
  const char* name;
  int status;
};

TEST(DosFileStatuses, OpeningForReading) {
  TempDir outside;
  WriteFile(outside / "secret", "x");
  TempDir root;
  fs::create_directory(root / "dir");
  WriteFile(root / "file.txt", "x");
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  fs::create_symlink("missing", root / "broken");
  fs::create_symlink(outside / "secret", root / "outside");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  Dos dos(DosOptionsOver(root));
  const StatusCase cases[] = {
      {"FILE.TXT", pc::kDosOk},
      {"MISSING.TXT", pc::kDosFileNotFound},
      {"NOWHERE\\FILE.TXT", pc::kDosPathNotFound},
      {"FILE.TXT\\X", pc::kDosPathNotFound},  // a file where a directory is expected
      {"DIR", pc::kDosAccessDenied},          // a directory where a file is expected
      {"DIR\\", pc::kDosFileNotFound},
      {"..", pc::kDosAccessDenied},
      {"LOOP-A", pc::kDosFileNotFound},
      {"LOOP-A\\X", pc::kDosPathNotFound},
      {"BROKEN", pc::kDosFileNotFound},
      {"OUTSIDE", pc::kDosFileNotFound},  // a link out of the drive is not followed
      {"FIFO", pc::kDosFileNotFound},     // not a file DOS knows
      {"*.TXT", pc::kDosFileNotFound},
      {"A:\\FILE.TXT", pc::kDosPathNotFound},
      {"", pc::kDosFileNotFound},
  };
  for (const StatusCase& c : cases) {
    TextFile text(dos);
    EXPECT_EQ(text.OpenRead(c.name), c.status) << c.name;
    UntypedFile untyped(dos);
    EXPECT_EQ(untyped.OpenRead(c.name, 1), c.status) << c.name;
  }
}

TEST(DosFileStatuses, Creating) {
  TempDir outside;
  WriteFile(outside / "victim", "victim");
  TempDir root;
  fs::create_directory(root / "wug.app");
  WriteFile(root / "file.txt", "x");
  fs::create_symlink("nowhere", root / "dangling");
  // Links as the last component are never written through, wherever they lead.
  fs::create_symlink("file.txt", root / "tofile");
  fs::create_symlink(outside / "victim", root / "outside");
  fs::create_symlink("/dev/null", root / "device");
  Dos dos(DosOptionsOver(root));
  const StatusCase cases[] = {
      {"WUG.APP", pc::kDosAccessDenied},  // a directory of that name
      {"NEW.TXT", pc::kDosOk},
      {"NOWHERE\\NEW.TXT", pc::kDosPathNotFound},
      {"FILE.TXT\\NEW.TXT", pc::kDosPathNotFound},
      {"DANGLING", pc::kDosAccessDenied},  // never created through a link to nowhere
      {"TOFILE", pc::kDosAccessDenied},
      {"OUTSIDE", pc::kDosAccessDenied},
      {"DEVICE", pc::kDosAccessDenied},
      {"NEW?.TXT", pc::kDosPathNotFound},
      {"WUG.APP\\", pc::kDosPathNotFound},
      {".", pc::kDosAccessDenied},
      {"B:NEW.TXT", pc::kDosPathNotFound},
  };
  for (const StatusCase& c : cases) {
    TextFile file(dos);
    EXPECT_EQ(file.Create(c.name), c.status) << c.name;
    file.Close();
  }
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  EXPECT_EQ(ReadFile(root / "file.txt"), "x");
  EXPECT_EQ(ReadFile(outside / "victim"), "victim");
  EXPECT_TRUE(fs::is_symlink(root / "tofile"));
}

TEST(DosFileStatuses, AFullDiskFailsTheWriteThatFillsTheBufferOrTheClose) {
  Dos dos(DosOptions{"/", "/dev"});  // C: is the whole host, /dev/full on it
  {
    TextFile file(dos);
    ASSERT_EQ(file.Create("FULL"), pc::kDosOk);
    EXPECT_EQ(file.Write(std::string(127, 'x')), pc::kDosOk);
    EXPECT_EQ(file.Write("xy"), pc::kIoDiskWriteError);
    EXPECT_EQ(file.Close(), pc::kDosOk);  // the buffer was given up with the failed write
  }
  {
    TextFile file(dos);
    ASSERT_EQ(file.Create("FULL"), pc::kDosOk);
    EXPECT_EQ(file.Write("short"), pc::kDosOk);
    EXPECT_EQ(file.WriteLineEnd(), pc::kDosOk);
    EXPECT_EQ(file.Close(), pc::kIoDiskWriteError);
  }
}

TEST(DosFileStatuses, ADriveThatIsNotReady) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  {
    TempDir stick;
    WriteFile(stick / "art.ans", "x");
    ASSERT_TRUE(dos.MountDrive('D', stick.Path().string()));
    TextFile file(dos);
    ASSERT_EQ(file.OpenRead("D:\\ART.ANS"), pc::kDosOk);
    file.Close();
  }
  TextFile text(dos);
  EXPECT_EQ(text.OpenRead("D:\\ART.ANS"), pc::kDosDriveNotReady);
  EXPECT_EQ(text.Create("D:\\WUG.APP"), pc::kDosDriveNotReady);
  UntypedFile untyped(dos);
  EXPECT_EQ(untyped.OpenRead("D:ART.ANS", 1), pc::kDosDriveNotReady);
  ASSERT_EQ(dos.ChangeDirectory("D:"), pc::kDosOk);
  EXPECT_EQ(text.Create("WUG.APP"), pc::kDosDriveNotReady);
}

// Lowers the limit of open descriptors to the ones in use, for as long as it lives.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = open("/dev/null", O_RDONLY);
    close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = rlim_t(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  rlimit saved_{};
};

TEST(DosFileStatuses, TooManyOpenFiles) {
  // The sanitizers open files of their own to check an object's type; with no descriptor
  // free they report faults that are not there. The plain build runs this case.
  if (kSanitized) GTEST_SKIP() << "needs free descriptors under the sanitizers";
  TempDir root;
  WriteFile(root / "art.ans", "x");
  Dos dos(DosOptionsOver(root));
  TextFile text(dos);
  UntypedFile untyped(dos);
  int textStatus = -1;
  int untypedStatus = -1;
  int createStatus = -1;
  {
    NoFreeDescriptors limit;
    textStatus = text.OpenRead("ART.ANS");
    untypedStatus = untyped.OpenRead("ART.ANS", 128);
    createStatus = text.Create("NEW.TXT");
  }
  EXPECT_EQ(textStatus, pc::kDosTooManyOpenFiles);
  EXPECT_EQ(untypedStatus, pc::kDosTooManyOpenFiles);
  EXPECT_EQ(createStatus, pc::kDosTooManyOpenFiles);
  EXPECT_EQ(text.OpenRead("ART.ANS"), pc::kDosOk);
}

TEST(DosFileStatuses, AReadErrorOfTheDeviceEndsTheFile) {
  // Reading the process's own memory at address 0 fails with a host I/O error.
  TempDir dir;
  Dos dos(DosOptions{"/", dir.Path().string()});
  UntypedFile untyped(dos);
  ASSERT_EQ(untyped.OpenRead("C:\\PROC\\SELF\\MEM", 1), pc::kDosOk);
  uint8_t buffer[16];
  int done = -1;
  EXPECT_EQ(untyped.BlockRead(buffer, 16, &done), pc::kDosGeneralFailure);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(untyped.Close(), pc::kDosOk);
  TextFile text(dos);
  ASSERT_EQ(text.OpenRead("C:\\PROC\\SELF\\MEM"), pc::kDosOk);
  EXPECT_TRUE(text.AtEof());
  EXPECT_EQ(text.ReadChar(), 0x1A);
  EXPECT_EQ(text.ReadStatus(), pc::kDosGeneralFailure);
  EXPECT_EQ(text.Close(), pc::kDosOk);
}

TEST(DosUntypedFile, SizesAndSeeksCountRecords) {
  TempDir root;
  std::string content;
  for (int i = 0; i < 1000; ++i) content += char(i);
  WriteFile(root / "data.bin", content);
  Dos dos(DosOptionsOver(root));
  UntypedFile file(dos);
  ASSERT_EQ(file.OpenRead("DATA.BIN", 128), pc::kDosOk);
  int64_t records = 0;
  ASSERT_EQ(file.FileSize(records), pc::kDosOk);
  EXPECT_EQ(records, 7);  // 1000 / 128: the part record is not counted
  ASSERT_EQ(file.Seek(2), pc::kDosOk);
  uint8_t buffer[256];
  int done = 0;
  ASSERT_EQ(file.BlockRead(buffer, 1, &done), pc::kDosOk);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 128), content.substr(256, 128));
  ASSERT_EQ(file.Close(), pc::kDosOk);

  ASSERT_EQ(file.OpenRead("DATA.BIN", 1), pc::kDosOk);
  ASSERT_EQ(file.FileSize(records), pc::kDosOk);
  EXPECT_EQ(records, 1000);
  ASSERT_EQ(file.Seek(1000 - 128), pc::kDosOk);
  ASSERT_EQ(file.BlockRead(buffer, 128, nullptr), pc::kDosOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 128), content.substr(872));
  ASSERT_EQ(file.Seek(5000), pc::kDosOk);  // beyond the end: DOS allows it
  EXPECT_EQ(file.BlockRead(buffer, 1, &done), pc::kDosOk);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(file.Seek(-1), pc::kDosAccessDenied);
  ASSERT_EQ(file.Close(), pc::kDosOk);
}

TEST(DosUntypedFile, AShortReadWithoutACountIsStatus100) {
  TempDir root;
  WriteFile(root / "short.bin", std::string(200, 's'));
  Dos dos(DosOptionsOver(root));
  UntypedFile file(dos);
  ASSERT_EQ(file.OpenRead("SHORT.BIN", 128), pc::kDosOk);
  uint8_t buffer[256];
  int done = 0;
  EXPECT_EQ(file.BlockRead(buffer, 2, &done), pc::kDosOk);
  EXPECT_EQ(done, 1);  // 200 bytes: one whole record
  ASSERT_EQ(file.Seek(0), pc::kDosOk);
  EXPECT_EQ(file.BlockRead(buffer, 2, nullptr), pc::kIoDiskReadError);
  ASSERT_EQ(file.Seek(0), pc::kDosOk);
  EXPECT_EQ(file.BlockRead(buffer, 1, nullptr), pc::kDosOk);
  EXPECT_EQ(file.BlockRead(buffer, 0, nullptr), pc::kDosOk);
  ASSERT_EQ(file.Close(), pc::kDosOk);
}

TEST(DosUntypedFile, AFileThatIsNotOpen) {
  TempDir root;
  Dos dos(DosOptionsOver(root));
  UntypedFile file(dos);
  int64_t records = -1;
  uint8_t buffer[4];
  int done = -1;
  EXPECT_EQ(file.FileSize(records), pc::kIoFileNotOpen);
  EXPECT_EQ(file.Seek(0), pc::kIoFileNotOpen);
  EXPECT_EQ(file.BlockRead(buffer, 1, &done), pc::kIoFileNotOpen);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(file.Close(), pc::kIoFileNotOpen);
  EXPECT_EQ(file.OpenRead("MISSING", 1), pc::kDosFileNotFound);
  EXPECT_EQ(file.Close(), pc::kIoFileNotOpen);
}

TEST(DosUntypedFile, AFileGoneBetweenTheSearchAndTheOpen) {
  TempDir root;
  fs::create_directory(root / "art");
  WriteFile(root / "art" / "one.ans", "x");
  Dos dos(DosOptionsOver(root));
  pc::SearchRec rec;
  ASSERT_EQ(dos.FindFirst("ART\\*.ANS", 0, rec), pc::kDosOk);
  fs::remove(root / "art" / "one.ans");
  UntypedFile file(dos);
  EXPECT_EQ(file.OpenRead("ART\\" + rec.name, 1), pc::kDosFileNotFound);
  fs::remove(root / "art");
  EXPECT_EQ(file.OpenRead("ART\\" + rec.name, 1), pc::kDosPathNotFound);
}

}  // namespace
