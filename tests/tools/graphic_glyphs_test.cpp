// The blocks, shades and lines of both text fonts, as the adapter shows them nine dots wide,
// against the pixels an independent renderer of ANSI art (Debian's ansilove, only run here)
// draws for the same characters in the VGA's font: the two must be the same, dot for dot.
#include "tools/graphic_glyphs.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/renderer.h"
#include "pc/video.h"
#include "support/test_support.h"
#include "units/screen_font.h"

namespace {

using namespace testing_support;

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

std::vector<uint8_t> GraphicCodes() {
  std::vector<uint8_t> codes;
  for (int code = 0; code < 256; ++code) {
    if (graphic_glyphs::GraphicGlyph(uint8_t(code))) codes.push_back(uint8_t(code));
  }
  return codes;
}

// Lit dots of a row of cells, true where a dot is lit.
struct Dots {
  int width = 0;
  std::vector<bool> lit;
  bool At(int x, int y) const { return lit[size_t(y) * size_t(width) + size_t(x)]; }
};

// The reference: ansilove's PNG of the codes on one row, nine dots a cell, grey on black.
bool ReferenceDots(const std::vector<uint8_t>& codes, Dots& dots, std::string& error) {
  TempDir dir;
  std::string art(codes.begin(), codes.end());
  WriteFile(dir / "glyphs.ans", art + "\r\n");
  const ProcessResult run =
      RunProcess({FindInPath("ansilove"), "-q", "-b", "9", "-o", (dir / "glyphs.png").string(),
                  (dir / "glyphs.ans").string()});
  if (run.exitCode != 0) {
    error = "ansilove failed (" + std::to_string(run.exitCode) + "): " + run.err + run.out;
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, (dir / "glyphs.png").c_str())) {
    error = "cannot read ansilove's PNG";
    return false;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) ||
      image.height < unsigned(kCellHeight) || image.width < codes.size() * kCellWidth) {
    error = "ansilove's PNG is not one row of 9 x 16 cells";
    return false;
  }
  dots.width = int(image.width);
  dots.lit.resize(size_t(image.width) * kCellHeight);
  for (size_t i = 0; i < dots.lit.size(); ++i) dots.lit[i] = grey[i] > 0x40;
  return true;
}

// The adapter's frame of the same row, drawn with a font, grey on black.
Dots AdapterDots(const std::vector<uint8_t>& codes,
                 const std::array<uint8_t, pc::kFontBytes>& font) {
  pc::Machine machine;
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  frame.font = font;
  frame.cursorStart = 0x20;  // hidden
  for (size_t i = 0; i < codes.size(); ++i) {
    frame.cells[i * 2] = codes[i];
    frame.cells[i * 2 + 1] = 0x07;
  }
  std::vector<uint8_t> rgb(pc::kScreenBytes);
  pc::RenderFrame(frame, rgb.data());
  Dots dots;
  dots.width = pc::kScreenWidth;
  dots.lit.resize(size_t(pc::kScreenWidth) * kCellHeight);
  for (size_t i = 0; i < dots.lit.size(); ++i) dots.lit[i] = rgb[i * 3] != 0;
  return dots;
}

std::string CellPicture(const Dots& dots, size_t cell) {
  std::string picture;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x)
      picture += dots.At(int(cell) * kCellWidth + x, y) ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

void ExpectSameCells(const std::vector<uint8_t>& codes, const Dots& ours, const Dots& reference,
                     const char* fontName) {
  for (size_t cell = 0; cell < codes.size(); ++cell) {
    const std::string mine = CellPicture(ours, cell);
    const std::string theirs = CellPicture(reference, cell);
    EXPECT_EQ(mine, theirs) << fontName << ", glyph " << std::hex << int(codes[cell]) << ": ours\n"
                            << mine << "the reference\n"
                            << theirs;
  }
}

class GraphicGlyphs : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("ansilove");
    codes_ = GraphicCodes();
    ASSERT_EQ(codes_.size(), 51u);  // B0h-DFh, F9h, FAh, FEh
    std::string error;
    ASSERT_TRUE(ReferenceDots(codes_, reference_, error)) << error;
  }
  std::vector<uint8_t> codes_;
  Dots reference_;
};

TEST_F(GraphicGlyphs, TheBuiltInFontShowsThemAsTheVgaDid) {
  ExpectSameCells(codes_, AdapterDots(codes_, pc::kBuiltinFont), reference_, "built-in font");
}

TEST_F(GraphicGlyphs, ScreenFontShowsThemAsTheVgaDid) {
  ExpectSameCells(codes_, AdapterDots(codes_, units::ScreenFont), reference_, "ScreenFont");
}

}  // namespace
