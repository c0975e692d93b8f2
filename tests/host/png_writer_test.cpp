// Screenshots as PNG files: the palette holds the colours shown, numbered at the smallest depth,
// and the file decodes to the very pixels that were written.
#include "host/common/png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testing_support;

struct ColourCase {
  const char* name;
  std::vector<uint8_t> shown;  // the colour numbers the picture uses, in the order drawn
  uint8_t bitDepth;
};

// Colour number n: a colour of its own for each n.
pc::Colours DistinctColours() {
  pc::Colours colours{};
  for (std::size_t n = 0; n < colours.size(); ++n) {
    colours[n] = {uint8_t(n * 16 + 3), uint8_t(255 - n * 11), uint8_t(n * 7 % 256)};
  }
  return colours;
}

// Lines of a text screen's kind, at a width that leaves a part of a byte at every depth: a glyph
// 9 dots wide repeated along the line, its colours changing from cell to cell.
std::vector<uint8_t> Picture(const std::vector<uint8_t>& shown, int width, int height) {
  std::vector<uint8_t> colours(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cell = x / 9;
      const bool ink = ((x % 9) * 5 + y * 3) % 7 < 3;
      const std::size_t pick = std::size_t(cell * 2 + (ink ? 1 : 0) + y / 16) % shown.size();
      colours[std::size_t(y) * std::size_t(width) + std::size_t(x)] = shown[pick];
    }
  }
  return colours;
}

std::vector<uint8_t> RgbOf(const std::vector<uint8_t>& colours, const pc::Colours& palette) {
  std::vector<uint8_t> rgb;
  for (const uint8_t n : colours) rgb.insert(rgb.end(), {palette[n].r, palette[n].g, palette[n].b});
  return rgb;
}

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class PngWriterColours : public testing::TestWithParam<ColourCase> {};

TEST_P(PngWriterColours, DecodesToThePixelsWrittenAtTheSmallestDepth) {
  const ColourCase& c = GetParam();
  const pc::Colours palette = DistinctColours();
  TempDir dir;
  for (const int width : {720, 37}) {
    const int height = width == 720 ? 400 : 21;
    const std::vector<uint8_t> colours = Picture(c.shown, width, height);
    const std::string path = (dir / "shot.png").string();
    std::string error;
    ASSERT_TRUE(host::WritePng(path, colours.data(), width, height, palette, error)) << error;

    const std::string file = ReadFile(path);
    ASSERT_GT(file.size(), 45u);
    EXPECT_EQ(uint8_t(file[24]), c.bitDepth) << c.name << " at width " << width;
    uint32_t paletteBytes = 0;  // PLTE follows IHDR: its length is at byte 33
    for (int i = 0; i < 4; ++i) paletteBytes = paletteBytes << 8 | uint8_t(file[33 + i]);
    EXPECT_EQ(file.substr(37, 4), "PLTE");
    EXPECT_EQ(paletteBytes, 3 * std::set<uint8_t>(colours.begin(), colours.end()).size()) << c.name;

    const std::vector<uint8_t> expected = RgbOf(colours, palette);
    const std::vector<uint8_t> decoded = ReadPngRgb(path);
    ASSERT_EQ(decoded.size(), expected.size()) << c.name << " at width " << width;
    EXPECT_TRUE(decoded == expected) << c.name << " at width " << width;
  }
}

// The background takes number 0 whatever its own number, the value PNG's filter byte has, so that
// blank lines deflate as one run through their filter bytes.
TEST(PngWriter, NumbersTheCommonestColourFirst) {
  const pc::Colours palette = DistinctColours();
  const int width = 90;
  const int height = 32;
  std::vector<uint8_t> colours(std::size_t(width) * std::size_t(height), 9);
  for (int x = 3; x < width; x += 9) {
    colours[std::size_t(5 * width + x)] = 2;
    colours[std::size_t(20 * width + x)] = 5;
    colours[std::size_t(21 * width + x)] = 5;
  }
  TempDir dir;
  const std::string path = (dir / "shot.png").string();
  std::string error;
  ASSERT_TRUE(host::WritePng(path, colours.data(), width, height, palette, error)) << error;

  const std::string file = ReadFile(path);
  ASSERT_GT(file.size(), 50u);
  ASSERT_EQ(file.substr(37, 4), "PLTE");
  std::string byUse;  // background, then the colour of 20 dots, then that of 10
  for (const int n : {9, 5, 2})
    byUse += {char(palette[n].r), char(palette[n].g), char(palette[n].b)};
  EXPECT_EQ(file.substr(41, 9), byUse);
  EXPECT_TRUE(ReadPngRgb(path) == RgbOf(colours, palette));
}

// Whole pieces: packed fast, with the colours the caller says the cells show, in one go or, past
// kFastBandBytes, in bands of lines deflated apart and joined into one stream. Odd widths end
// their lines within a byte; the file decodes to the pixels and does not depend on the threads.
struct PieceCase {
  const char* name;
  std::vector<uint8_t> shown;
  int width;
  int height;
};

class PngWriterPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(PngWriterPieces, JoinsItsBandsIntoThePixelsWrittenWhateverTheThreads) {
  const PieceCase& c = GetParam();
  const pc::Colours palette = DistinctColours();
  const std::vector<uint8_t> colours = Picture(c.shown, c.width, c.height);
  uint16_t used = 0;
  for (const uint8_t n : c.shown) used = uint16_t(used | 1u << n);
  const auto draw = [&](int y, uint8_t* line) {
    std::copy_n(colours.begin() + std::ptrdiff_t(y) * c.width, c.width, line);
    return true;
  };
  TempDir dir;
  std::string files[2];
  for (const int threads : {1, 3}) {
    const std::string name = "piece" + std::to_string(threads) + ".png";
    std::string error;
    ASSERT_TRUE(host::WritePalettePng({AT_FDCWD, (dir / name).string(), {}, name}, c.width,
                                      c.height, palette, host::PngPacking::kFast, threads, draw,
                                      error, used))
        << error;
    EXPECT_TRUE(ReadPngRgb((dir / name).string()) == RgbOf(colours, palette))
        << c.name << " on " << threads << " threads";
    files[threads == 1 ? 0 : 1] = ReadFile((dir / name).string());
  }
  EXPECT_EQ(files[0], files[1]) << c.name;

  // The same lines as RGB triples.
  const std::vector<uint8_t> rgb = RgbOf(colours, palette);
  const auto drawRgb = [&](int y, uint8_t* line) {
    std::copy_n(rgb.begin() + std::ptrdiff_t(y) * c.width * 3, c.width * 3, line);
    return true;
  };
  std::string error;
  const std::string path = (dir / "rgb.png").string();
  ASSERT_TRUE(
      host::WriteTrueColourPng({AT_FDCWD, path, {}, path}, c.width, c.height, 3, drawRgb, error))
      << error;
  EXPECT_TRUE(ReadPngRgb(path) == rgb) << c.name << " as RGB";
}

INSTANTIATE_TEST_SUITE_P(
    ByHeightAndDepth, PngWriterPieces,
    testing::Values(
        PieceCase{"one_band", {9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 10, 11, 12, 13, 14, 15}, 720, 1024},
        PieceCase{"all_sixteen_in_order",
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                  721,
                  3100},
        PieceCase{"five_renumbered", {3, 9, 0, 14, 5}, 639, 2049},
        PieceCase{"three", {4, 0, 12}, 641, 1025}, PieceCase{"two", {15, 1}, 83, 4100},
        // 603 bytes a line (the filter byte and 602): three bands, the last a short one.
        PieceCase{"joined_bands",
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                  1203,
                  int(2 * host::kFastBandBytes / 600 + 100)}),
    [](const testing::TestParamInfo<PieceCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ByColourCount, PngWriterColours,
    testing::Values(ColourCase{"one", {6}, 1}, ColourCase{"two", {15, 1}, 1},
                    ColourCase{"three", {4, 0, 12}, 2}, ColourCase{"four", {7, 8, 0, 15}, 2},
                    ColourCase{"five", {3, 9, 0, 14, 5}, 4},
                    ColourCase{
                        "sixteen", {9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 10, 11, 12, 13, 14, 15}, 4}),
    [](const testing::TestParamInfo<ColourCase>& param) { return std::string(param.param.name); });

}  // namespace
