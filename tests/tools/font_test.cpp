// The two text fonts: ScreenFont as compiled from its glyph source (blanks, blocks, shades,
// box pieces that join, the graphic glyphs both fonts share), the adapter's built-in font converted
// from Unifont, the code page 437 table and its UTF-8 helpers, and the two font tools' handling of
// their input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/video.h"
#include "support/test_support.h"
#include "tools/graphic_glyphs.h"
#include "units/screen_font.h"

namespace {

using Glyph = std::array<uint8_t, 16>;
using namespace testing_support;

Glyph GlyphOf(const std::array<uint8_t, 4096>& font, int code) {
  Glyph glyph{};
  for (int row = 0; row < 16; ++row) {
    glyph[row] = font[code * 16 + row];
  }
  return glyph;
}

Glyph Screen(int code) {
  return GlyphOf(units::ScreenFont, code);
}
Glyph Builtin(int code) {
  return GlyphOf(pc::kBuiltinFont, code);
}

int LitDots(const Glyph& glyph) {
  int count = 0;
  for (const uint8_t row : glyph) {
    count += std::popcount(row);
  }
  return count;
}

int DotsApart(const Glyph& a, const Glyph& b) {
  int count = 0;
  for (int row = 0; row < 16; ++row) {
    count += std::popcount(static_cast<uint8_t>(a[row] ^ b[row]));
  }
  return count;
}

// `upper` on the scan lines above `split`, `lower` from it on.
Glyph Rows(uint8_t upper, uint8_t lower, int split) {
  Glyph glyph{};
  for (int row = 0; row < 16; ++row) {
    glyph[row] = row < split ? upper : lower;
  }
  return glyph;
}

// ---- ScreenFont ----

TEST(ScreenFont, GlyphsZeroSpaceAndFFAreBlank) {
  for (const int code : {0x00, 0x20, 0xFF}) {
    EXPECT_EQ(LitDots(Screen(code)), 0) << "glyph " << code;
  }
}

TEST(ScreenFont, EveryOtherPrintableGlyphIsDrawn) {
  for (int code = 1; code < 0xFF; ++code) {
    if (code != 0x20) {
      EXPECT_GT(LitDots(Screen(code)), 0) << "glyph " << code;
    }
  }
}

TEST(ScreenFont, BlocksAndHalfBlocksSplitWhereTheVgasDo) {
  struct Case {
    int code;
    Glyph glyph;
  };
  const Case cases[] = {
      {0xDB, Rows(0xFF, 0xFF, 0)},  // full block
      {0xDC, Rows(0x00, 0xFF, 7)},  // lower half: scan lines 7-15
      {0xDF, Rows(0xFF, 0x00, 7)},  // upper half: scan lines 0-6
      {0xDD, Rows(0xF0, 0xF0, 0)},  // left half: dots 0-3
      {0xDE, Rows(0x0F, 0x0F, 0)},  // right half: dots 4-7
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Screen(c.code), c.glyph) << "glyph " << c.code;
  }
}

TEST(ScreenFont, DrawsTheGraphicGlyphsAsTheBuiltInFontDoes) {
  for (int code = 0; code < 256; ++code) {
    const auto graphic = graphic_glyphs::GraphicGlyph(uint8_t(code));
    if (!graphic) continue;
    EXPECT_EQ(Screen(code), *graphic) << "glyph " << code;
    EXPECT_EQ(Builtin(code), *graphic) << "glyph " << code;
  }
}

TEST(ScreenFont, ShadesGrowDarkerAndTileInEveryDirection) {
  const int light = LitDots(Screen(0xB0));
  const int medium = LitDots(Screen(0xB1));
  const int dark = LitDots(Screen(0xB2));
  EXPECT_LT(light, medium);
  EXPECT_LT(medium, dark);
  EXPECT_EQ(medium, 64);  // half of the 128 dots
  for (const int code : {0xB0, 0xB1, 0xB2}) {
    const Glyph glyph = Screen(code);
    for (int row = 0; row < 16; ++row) {
      // A period of four rows divides the cell, so a column of shades has no seam; a period
      // of four dots does the same across a row.
      EXPECT_EQ(glyph[row], glyph[(row + 4) % 16]) << "glyph " << code << " row " << row;
      EXPECT_EQ(glyph[row] >> 4, glyph[row] & 0x0F) << "glyph " << code << " row " << row;
    }
  }
}

// What a box piece reaches at each edge of its cell: nothing, a single or a double line.
enum class Arm { None, Single, Double };
struct BoxPiece {
  int code;
  Arm up, down, left, right;
};
constexpr Arm N = Arm::None;
constexpr Arm S = Arm::Single;
constexpr Arm D = Arm::Double;
constexpr BoxPiece kBoxPieces[] = {
    {0xB3, S, S, N, N}, {0xB4, S, S, S, N}, {0xB5, S, S, D, N}, {0xB6, D, D, S, N},
    {0xB7, N, D, S, N}, {0xB8, N, S, D, N}, {0xB9, D, D, D, N}, {0xBA, D, D, N, N},
    {0xBB, N, D, D, N}, {0xBC, D, N, D, N}, {0xBD, D, N, S, N}, {0xBE, S, N, D, N},
    {0xBF, N, S, S, N}, {0xC0, S, N, N, S}, {0xC1, S, N, S, S}, {0xC2, N, S, S, S},
    {0xC3, S, S, N, S}, {0xC4, N, N, S, S}, {0xC5, S, S, S, S}, {0xC6, S, S, N, D},
    {0xC7, D, D, N, S}, {0xC8, D, N, N, D}, {0xC9, N, D, N, D}, {0xCA, D, N, D, D},
    {0xCB, N, D, D, D}, {0xCC, D, D, N, D}, {0xCD, N, N, D, D}, {0xCE, D, D, D, D},
    {0xCF, S, N, D, D}, {0xD0, D, N, S, S}, {0xD1, N, S, D, D}, {0xD2, N, D, S, S},
    {0xD3, D, N, N, S}, {0xD4, S, N, N, D}, {0xD5, N, S, N, D}, {0xD6, N, D, N, S},
    {0xD7, D, D, S, S}, {0xD8, S, S, D, D}, {0xD9, S, N, S, N}, {0xDA, N, S, N, S},
};

// The scan lines on which a horizontal line touches an edge, as a 16-bit mask.
uint16_t EdgeRows(const Glyph& glyph, uint8_t edgeBit) {
  uint16_t mask = 0;
  for (int row = 0; row < 16; ++row) {
    if ((glyph[row] & edgeBit) != 0) {
      mask = static_cast<uint16_t>(mask | (1u << row));
    }
  }
  return mask;
}

TEST(ScreenFont, StraightLinesRunTheWholeCell) {
  // The horizontals cross all eight dots on fixed scan lines; the verticals are the same
  // dots on every scan line.
  for (const int code : {0xC4, 0xCD}) {
    int lines = 0;
    for (const uint8_t row : Screen(code)) {
      EXPECT_TRUE(row == 0x00 || row == 0xFF) << "glyph " << code;
      lines += row == 0xFF ? 1 : 0;
    }
    EXPECT_GT(lines, 0) << "glyph " << code;
  }
  for (const int code : {0xB3, 0xBA}) {
    const Glyph glyph = Screen(code);
    EXPECT_NE(glyph[0], 0) << "glyph " << code;
    for (const uint8_t row : glyph) {
      EXPECT_EQ(row, glyph[0]) << "glyph " << code;
    }
  }
  // The VGA's lines: single on dots 3-4 and scan line 7, double on dots 2-3 and 5-6 and on
  // scan lines 5 and 7.
  EXPECT_EQ(Screen(0xB3)[0], 0x18);
  EXPECT_EQ(Screen(0xBA)[0], 0x36);
  EXPECT_EQ(EdgeRows(Screen(0xC4), 0x80), 1u << 7);
  EXPECT_EQ(EdgeRows(Screen(0xCD), 0x80), 1u << 5 | 1u << 7);
}

TEST(ScreenFont, BoxPiecesMeetTheirNeighboursAtEveryEdge) {
  const uint8_t singleColumns = Screen(0xB3)[0];
  const uint8_t doubleColumns = Screen(0xBA)[0];
  const uint16_t singleRows = EdgeRows(Screen(0xC4), 0x80);
  const uint16_t doubleRows = EdgeRows(Screen(0xCD), 0x80);
  const auto columnsOf = [&](Arm arm) -> uint8_t {
    return arm == S ? singleColumns : arm == D ? doubleColumns : 0;
  };
  const auto rowsOf = [&](Arm arm) -> uint16_t {
    return arm == S ? singleRows : arm == D ? doubleRows : 0;
  };
  for (const BoxPiece& piece : kBoxPieces) {
    const Glyph glyph = Screen(piece.code);
    EXPECT_EQ(glyph[0], columnsOf(piece.up)) << "top edge of glyph " << piece.code;
    EXPECT_EQ(glyph[15], columnsOf(piece.down)) << "bottom edge of glyph " << piece.code;
    EXPECT_EQ(EdgeRows(glyph, 0x80), rowsOf(piece.left)) << "left edge of glyph " << piece.code;
    // Dot 7 is what the adapter repeats in the ninth column for C0h-DFh.
    EXPECT_EQ(EdgeRows(glyph, 0x01), rowsOf(piece.right)) << "right edge of glyph " << piece.code;
  }
}

TEST(ScreenFont, SingleLinePiecesShareTheLinesOfTheStraightOnes) {
  const Glyph horizontal = Screen(0xC4);
  const uint8_t vertical = Screen(0xB3)[0];
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(Screen(0xC5)[row], horizontal[row] | vertical) << "row " << row;
  }
  // Corners and tees draw only the cross's dots: their verticals in the columns of B3h,
  // their horizontals on the scan lines of C4h.
  for (const int code : {0xB4, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xD9, 0xDA}) {
    const Glyph glyph = Screen(code);
    for (int row = 0; row < 16; ++row) {
      EXPECT_EQ(glyph[row] & ~(horizontal[row] | vertical), 0)
          << "glyph " << code << " row " << row;
      if (horizontal[row] != 0) {
        EXPECT_NE(glyph[row] & ~vertical, 0) << "glyph " << code << " row " << row;
      }
    }
  }
}

TEST(ScreenFont, LettersAndDigitsHaveTheirOwnShapes) {
  int total = 0;
  int glyphs = 0;
  const auto compare = [&](int first, int last) {
    for (int code = first; code <= last; ++code) {
      const int apart = DotsApart(Screen(code), Builtin(code));
      EXPECT_GE(apart, 12) << "glyph " << code << " is too close to the adapter's";
      total += apart;
      ++glyphs;
    }
  };
  compare('0', '9');
  compare('A', 'Z');
  compare('a', 'z');
  EXPECT_GE(total / glyphs, 24);
}

// ---- the adapter's built-in font ----

TEST(BuiltinFont, GlyphsZeroSpaceAndFFAreBlank) {
  for (const int code : {0x00, 0x20, 0xFF}) {
    EXPECT_EQ(LitDots(Builtin(code)), 0) << "glyph " << code;
  }
}

TEST(BuiltinFont, HoldsUnifontShapesInCodePageOrder) {
  // Unifont's line for U+0041 is 0041:0000000018242442427E424242420000.
  const Glyph capitalA = {0x00, 0x00, 0x00, 0x00, 0x18, 0x24, 0x24, 0x42,
                          0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00};
  EXPECT_EQ(Builtin('A'), capitalA);
  // The smiling face and the house come from their code points.
  EXPECT_GT(LitDots(Builtin(0x01)), 0);
  EXPECT_GT(LitDots(Builtin(0x7F)), 0);
  for (int code = 1; code < 0xFF; ++code) {
    if (code != 0x20) {
      EXPECT_GT(LitDots(Builtin(code)), 0) << "glyph " << code;
    }
  }
}

// ---- code page 437 ----

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
  for (int code = 0; code < 256; ++code) {
    uint8_t back = 0;
    ASSERT_TRUE(cp437::UnicodeToCp437(cp437::Cp437ToUnicode(static_cast<uint8_t>(code)), back))
        << "code " << code;
    EXPECT_EQ(back, code);
  }
}

TEST(Cp437, KnownCodePoints) {
  struct Case {
    uint8_t code;
    char32_t codePoint;
  };
  const Case cases[] = {{0x00, 0x0000}, {0x01, 0x263A}, {0x1F, 0x25BC}, {0x41, 0x0041},
                        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591},
                        {0xC4, 0x2500}, {0xCE, 0x256C}, {0xDB, 0x2588}, {0xE1, 0x00DF},
                        {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::Cp437ToUnicode(c.code), c.codePoint) << "code " << int(c.code);
  }
}

TEST(Cp437, AsciiIsItselfAndLookAlikesMapOneWay) {
  for (char32_t ascii = 0x20; ascii <= 0x7E; ++ascii) {
    uint8_t code = 0;
    ASSERT_TRUE(cp437::UnicodeToCp437(ascii, code));
    EXPECT_EQ(code, ascii);
  }
  uint8_t code = 0;
  EXPECT_TRUE(cp437::UnicodeToCp437(0x03B2, code));  // Greek beta
  EXPECT_EQ(code, 0xE1);
  EXPECT_TRUE(cp437::UnicodeToCp437(0x03BC, code));  // Greek mu
  EXPECT_EQ(code, 0xE6);
  EXPECT_FALSE(cp437::UnicodeToCp437(0x20AC, code));  // the euro sign has no glyph
  EXPECT_FALSE(cp437::UnicodeToCp437(0x000D, code));  // control characters are not glyphs
}

TEST(Cp437, Utf8RoundTripOfAllCodes) {
  std::string bytes;
  for (int code = 0; code < 256; ++code) {
    bytes += static_cast<char>(code);
  }
  std::string back;
  ASSERT_TRUE(cp437::FromUtf8(cp437::ToUtf8(bytes), back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(cp437::ToUtf8("\xC9\xCD\xBB caf\x82"), "╔═╗ café");
}

TEST(Cp437, MalformedUtf8IsRefusedOneByteAtATime) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"lone continuation", "\x80"},
      {"overlong slash", "\xC0\xAF"},
      {"truncated", "\xE2\x94"},
      {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"bad continuation", "\xE2\x41\x80"},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    char32_t codePoint = 0;
    EXPECT_FALSE(cp437::DecodeUtf8(c.text, pos, codePoint)) << c.name;
    EXPECT_EQ(pos, 1u) << c.name;
    std::string out;
    EXPECT_FALSE(cp437::FromUtf8(c.text, out)) << c.name;
  }
  std::string encoded;
  cp437::AppendUtf8(encoded, 0x1F600);
  std::size_t pos = 0;
  char32_t codePoint = 0;
  ASSERT_TRUE(cp437::DecodeUtf8(encoded, pos, codePoint));
  EXPECT_EQ(codePoint, 0x1F600u);
  EXPECT_EQ(pos, 4u);
}

// ---- the glyph compiler ----

// A valid glyph source: every glyph blank but 'A', which has its top scan line lit.
std::string ValidSource() {
  std::string text = "; a test font\n";
  for (int code = 0; code < 256; ++code) {
    char header[32];
    std::snprintf(header, sizeof header, "\nglyph %02X test\n", code);
    text += header;
    for (int row = 0; row < 16; ++row) {
      text += (code == 'A' && row == 0) ? "#......#\n" : "........\n";
    }
  }
  return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

ProcessResult RunGlyphc(const TempDir& dir, const std::string& source) {
  WriteFile(dir / "font.txt", source);
  return RunProcess({GLYPHC_BINARY, (dir / "font.txt").string(), (dir / "font.cpp").string()});
}

TEST(Glyphc, CompilesAValidSource) {
  TempDir dir;
  const auto result = RunGlyphc(dir, ValidSource());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string generated = ReadFile(dir / "font.cpp");
  EXPECT_NE(generated.find("units::ScreenFont"), std::string::npos);
  EXPECT_NE(generated.find("0x81,0x00"), std::string::npos);  // 'A': dots 0 and 7
}

TEST(Glyphc, RejectsAMalformedSourceWithOneLine) {
  const std::string valid = ValidSource();
  struct Case {
    const char* name;
    std::string source;
    const char* says;
  };
  const Case cases[] = {
      {"short row", Replaced(valid, "#......#\n", "#.....#\n"), "not 8"},
      {"foreign character", Replaced(valid, "#......#\n", "#..x...#\n"), "'x'"},
      {"space drawn", Replaced(valid, "glyph 20 test\n........", "glyph 20 test\n#......."),
       "20h must be blank"},
      {"FFh drawn", Replaced(valid, "glyph FF test\n........", "glyph FF test\n.......#"),
       "FFh must be blank"},
      {"duplicate glyph", Replaced(valid, "glyph 7E", "glyph 41"), "41h appears twice"},
      {"bad code", Replaced(valid, "glyph 7E", "glyph 7G"), "two hex digits"},
      {"not a header", Replaced(valid, "glyph 7E", "glyf 7E"), "expected a header"},
      {"truncated", valid.substr(0, valid.size() - 9), "ends after 15 of 16 rows"},
      {"only 255 glyphs", valid.substr(0, valid.find("\nglyph FF")), "FFh is missing"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto result = RunGlyphc(dir, c.source);
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err.rfind("glyphc: ", 0), 0u) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "font.cpp")) << c.name;
  }
}

TEST(Glyphc, NamesTheLineOfTheFault) {
  TempDir dir;
  const std::string source = Replaced(ValidSource(), "#......#\n", "#......\n");
  const auto result = RunGlyphc(dir, source);
  // The comment line, then 65 glyphs of 18 lines each before 'A', its blank line and header.
  const int line = 1 + 65 * 18 + 2 + 1;
  EXPECT_NE(result.err.find(":" + std::to_string(line) + ":"), std::string::npos) << result.err;
}

// ---- the Unifont converter ----

TEST(Fontc, FallsBackForWideAndMissingGlyphs) {
  TempDir dir;
  // 'A' narrow, the smiling face 16 dots wide; everything else missing.
  WriteFile(dir / "font.hex",
            "0041:0000000018242442427E424242420000\n"
            "263A:" +
                std::string(64, 'F') + "\n");
  const auto result =
      RunProcess({FONTC_BINARY, (dir / "font.hex").string(), (dir / "font.cpp").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("U+263A is 16 dots wide, left half taken"), std::string::npos);
  EXPECT_NE(result.err.find("U+0042 missing"), std::string::npos);
  const std::string generated = ReadFile(dir / "font.cpp");
  EXPECT_NE(generated.find("0x00,0x00,0x00,0x00,0x18,0x24,0x24,0x42,0x42,0x7E,0x42,0x42,0x42,0x42,"
                           "0x00,0x00,  // 41 U+0041"),
            std::string::npos);
  EXPECT_NE(generated.find("0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,"
                           "0xFF,0xFF,  // 01 U+263A"),
            std::string::npos);
}

TEST(Fontc, RejectsABadLine) {
  TempDir dir;
  WriteFile(dir / "font.hex", "0041:00000000182424\n");
  const auto result =
      RunProcess({FONTC_BINARY, (dir / "font.hex").string(), (dir / "font.cpp").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("U+0041"), std::string::npos) << result.err;
}

}  // namespace
