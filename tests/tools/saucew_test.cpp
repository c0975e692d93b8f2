// The SAUCE writer edits the gallery in place: run over a piece with the fields of its own
// record, it gives the piece back byte for byte, so a record changes only where it is told.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string kSaucew = std::string(BUILD_DIR) + "/tools/saucew";
constexpr std::size_t kRecordBytes = 128;

// A field of the record: its bytes, without the blanks that pad it.
std::string Field(const std::string& record, std::size_t offset, std::size_t size) {
  std::string text = record.substr(offset, size);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class GalleryPiece : public ::testing::TestWithParam<std::string> {};

TEST_P(GalleryPiece, IsWhatTheWriterMakesOfItWithItsOwnFields) {
  const std::string shipped =
      testing_support::ReadFile(std::string(SOURCE_DIR) + "/gallery/" + GetParam());
  ASSERT_GT(shipped.size(), kRecordBytes);
  const std::string record = shipped.substr(shipped.size() - kRecordBytes);
  ASSERT_EQ(record.substr(0, 7), "SAUCE00");
  testing_support::TempDir dir;
  const auto piece = dir / "PIECE.ANS";
  testing_support::WriteFile(piece, shipped);
  const auto run = testing_support::RunProcess(
      {kSaucew, "--title", Field(record, 7, 35), "--author", Field(record, 42, 20), "--group",
       Field(record, 62, 20), "--date", record.substr(82, 8), piece.string(), piece.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(testing_support::ReadFile(piece) == shipped);
}

INSTANTIATE_TEST_SUITE_P(Saucew, GalleryPiece,
                         ::testing::Values("WUGLOGO.ANS", "NIGHTFAL.ANS", "DESCENT.ANS",
                                           "TOWER.ANS", "NEON.ANS", "OLDSKOOL/ACIDWUG.ANS"),
                         [](const auto& piece) {
                           std::string name = piece.param.substr(piece.param.rfind('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
