// The module composer: a score becomes the bytes of an HSC-Tracker module, and a score whose
// layout is wrong is refused with a message that says why.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string kHscc = std::string(BUILD_DIR) + "/tools/hscc";

// Nine voices' instruments and one pattern that sets the speed and plays one note.
std::string Score(const std::string& header, const std::string& pattern0 = "  0: /F1 C4:4 ^") {
  std::string score = "module probe\n" + header + "\n";
  for (int i = 0; i < 9; ++i) {
    score += "instrument " + std::to_string(i) +
             " x\n  carrier mult 1 tl 0 ar 15 dr 2 sl 2 rr 5 wave 0 sustain\n"
             "  modulator mult 2 tl 30 ar 15 dr 2 sl 2 rr 5 wave 1 ksl 6\n  feedback 3 fm\n";
  }
  return score + "pattern 0\n" + pattern0 + "\n";
}

struct Result {
  int exitCode;
  std::string err;
  std::string bytes;
};

Result Compile(const std::string& score) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "probe.score", score);
  const auto run = testing_support::RunProcess(
      {kHscc, (dir / "probe.score").string(), "--hsc", (dir / "out.hsc").string()});
  Result result{run.exitCode, run.err, {}};
  if (run.exitCode == 0) result.bytes = testing_support::ReadFile(dir / "out.hsc");
  return result;
}

TEST(Hscc, BuildsTheBytesOfAScore) {
  const Result r = Compile(Score("patterns 1\nsize 2739\norder 0"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.bytes.size(), 2739u);
  // Instrument 0: carrier byte first, then the modulator's; KSL 6 dB/octave is file bits 01.
  EXPECT_EQ(uint8_t(r.bytes[0]), 0x21);
  EXPECT_EQ(uint8_t(r.bytes[1]), 0x02);
  EXPECT_EQ(uint8_t(r.bytes[3]), 0x40 | 30);
  EXPECT_EQ(uint8_t(r.bytes[8]), 0x06);
  EXPECT_EQ(uint8_t(r.bytes[11]), 0x00);
  // Order: one entry, then the end marker everywhere.
  EXPECT_EQ(uint8_t(r.bytes[1536]), 0x00);
  for (int i = 1; i < 51; ++i) EXPECT_EQ(uint8_t(r.bytes[size_t(1536 + i)]), 0xFF);
  // Row 0 voice 0: the speed; row 1: C4 sounds as note byte 48; row 5: the key-off.
  EXPECT_EQ(uint8_t(r.bytes[1587 + 1]), 0xF1);
  EXPECT_EQ(uint8_t(r.bytes[1587 + 18]), 48);
  EXPECT_EQ(uint8_t(r.bytes[1587 + 5 * 18]), 0x7F);
}

struct Refusal {
  const char* name;
  std::string score;
  const char* message;
};

class HsccRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(HsccRefuses, AWrongLayout) {
  const Result r = Compile(GetParam().score);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Scores, HsccRefuses,
    testing::Values(Refusal{"SizeThatIsNotThePatternCount", Score("patterns 1\nsize 2740\norder 0"),
                            "does not match 1 patterns"},
                    Refusal{"OrderNamingAMissingPattern", Score("patterns 1\nsize 2739\norder 0 1"),
                            "not there"},
                    Refusal{"NoSpeedOnTheFirstRow",
                            Score("patterns 1\nsize 2739\norder 0", "  0: C4:4"), "sets no speed"},
                    Refusal{"NoteOutOfRange",
                            Score("patterns 1\nsize 2739\norder 0", "  0: /F1 C#8"), "note range"},
                    Refusal{"PatternTooLong",
                            Score("patterns 1\nsize 2739\norder 0", "  0: /F1 C4:64"),
                            "more than 64"},
                    Refusal{"JumpEffect", Score("patterns 1\nsize 2739\norder 0", "  0: /F1 C4/D1"),
                            "not allowed"},
                    Refusal{"TooShortALoop",
                            Score("patterns 1\nsize 2739\nminimum-seconds 60\norder 0"),
                            "less than"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
