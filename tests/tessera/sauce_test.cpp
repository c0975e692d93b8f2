// The SAUCE probe over real files through the DOS layer: sizes around 128 bytes and past 16
// bits, the identification, the version bytes, files that are gone, and once per scan.
#include "tessera/sauce.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/machine.h"
#include "support/test_support.h"
#include "tessera/catalogue.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using tessera::FileEntry;

// Art bytes of the given length, none of them a SAUCE identification.
std::string Body(size_t length) {
  std::string body;
  for (size_t i = 0; i < length; ++i) body += char('a' + i % 26);
  return body;
}

FileEntry Row(const std::string& name) {
  FileEntry entry;
  entry.Name = name;
  entry.Kind = tessera::KindFile;
  return entry;
}

TEST(ProbeSauce, ReadsTheLast128BytesOfFilesLongerThan128Bytes) {
  const std::string sauce = SauceRecord("night train", "ink");
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t kind;
  };
  const Case cases[] = {
      {"SHORT.ANS", Body(1) + sauce, tessera::KindSauceFile},  // 129 bytes
      {"ALONE.ANS", sauce, tessera::KindFile},                 // 128: never read
      {"LOWER.ANS", Body(500) + SauceRecord("t", "a", "sauce", "00"), tessera::KindFile},
      {"VERSION.ANS", Body(10) + SauceRecord("t", "a", "SAUCE", "99"), tessera::KindSauceFile},
      {"SPACE.ANS", Body(10) + SauceRecord("t", "a", "SAUC ", "00"), tessera::KindFile},
      {"BIG.ANS", Body(40000 - 128) + sauce, tessera::KindSauceFile},
      {"HUGE.ANS", Body(70000 - 128) + sauce, tessera::KindSauceFile},  // past 16 bits
      {"PLAIN.TXT", Body(3000), tessera::KindFile},
      {"EMPTY.TXT", "", tessera::KindFile},
  };
  TempDir root;
  for (const Case& c : cases) WriteFile(root / c.name, c.bytes);
  pc::Machine machine(pc::DosOptions{root.Path().string(), root.Path().string()});
  for (const Case& c : cases) {
    FileEntry entry = Row(c.name);
    tessera::ProbeSauce(machine.DosServices(), entry);
    EXPECT_EQ(entry.Probed, 1) << c.name;
    EXPECT_EQ(entry.Kind, c.kind) << c.name;
    if (c.bytes.size() > 128) {
      // The bytes are kept whatever they are, taken from the true end of the file.
      EXPECT_EQ(std::string(entry.Sauce.begin(), entry.Sauce.end()),
                c.bytes.substr(c.bytes.size() - 128))
          << c.name;
    }
  }
}

TEST(ProbeSauce, AFileThatIsGoneStaysAPlainFileAndIsMarkedProbed) {
  TempDir root;
  WriteFile(root / "GONE.ANS", Body(100) + SauceRecord("t", "a"));
  pc::Machine machine(pc::DosOptions{root.Path().string(), root.Path().string()});
  FileEntry entry = Row("GONE.ANS");
  fs::remove(root / "GONE.ANS");
  tessera::ProbeSauce(machine.DosServices(), entry);
  EXPECT_EQ(entry.Probed, 1);
  EXPECT_EQ(entry.Kind, tessera::KindFile);
}

TEST(ProbeSauce, ADirectoryInPlaceOfTheFileStaysAPlainFile) {
  TempDir root;
  fs::create_directory(root / "NOTAFILE.ANS");
  pc::Machine machine(pc::DosOptions{root.Path().string(), root.Path().string()});
  FileEntry entry = Row("NOTAFILE.ANS");
  tessera::ProbeSauce(machine.DosServices(), entry);
  EXPECT_EQ(entry.Probed, 1);
  EXPECT_EQ(entry.Kind, tessera::KindFile);
}

// The probe opens for reading only, so a file the user may not write keeps its title. (Run as
// root, the host ignores the permission bits and any open would succeed.)
TEST(ProbeSauce, AReadOnlyFileShowsItsRecord) {
  TempDir root;
  const fs::path path = root / "LOCKED.ANS";
  WriteFile(path, Body(300) + SauceRecord("locked", "a"));
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  pc::Machine machine(pc::DosOptions{root.Path().string(), root.Path().string()});
  FileEntry entry = Row("LOCKED.ANS");
  tessera::ProbeSauce(machine.DosServices(), entry);
  EXPECT_EQ(entry.Kind, tessera::KindSauceFile);
}

TEST(ProbeSauce, OpensTheNameRelativeToTheCurrentDirectory) {
  TempDir root;
  fs::create_directory(root / "ART");
  WriteFile(root / "ART" / "PIECE.ANS", Body(200) + SauceRecord("here", "a"));
  WriteFile(root / "PIECE.ANS", Body(200));
  pc::Machine machine(pc::DosOptions{root.Path().string(), root.Path().string()});
  ASSERT_EQ(machine.DosServices().ChangeDirectory("ART"), pc::kDosOk);
  FileEntry entry = Row("PIECE.ANS");
  tessera::ProbeSauce(machine.DosServices(), entry);
  EXPECT_EQ(entry.Kind, tessera::KindSauceFile);
}

}  // namespace
