// The screen images compiled from art/ keep to the layouts the programs draw over: the
// browser's empty list rows, the title screen's logo box, and the form header's colours.
#include "enlist/images.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "tessera/browser_image.h"

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kPlainAttr = 0x07;

template <size_t N>
struct Image {
  const std::array<uint8_t, N>& bytes;
  uint8_t Char(int column, int row) const {
    return bytes[size_t((row - 1) * 160 + (column - 1) * 2)];
  }
  uint8_t Attr(int column, int row) const {
    return bytes[size_t((row - 1) * 160 + (column - 1) * 2 + 1)];
  }
  bool Blank(int column, int row) const {
    return Char(column, row) == kBlank && Attr(column, row) == kPlainAttr;
  }
  std::string Text(int row) const {
    std::string text;
    for (int c = 1; c <= 80; ++c) text += char(Char(c, row));
    return text;
  }
  int Rows() const { return int(N / 160); }
};

template <size_t N>
Image<N> Of(const std::array<uint8_t, N>& bytes) {
  return Image<N>{bytes};
}

// Every cell of the image: blank outside the region; inside it, each character in one of the
// colours and each space on black. The number of characters inside.
template <size_t N, typename Region>
int CheckDrawnInside(const Image<N>& image, Region inside, const std::set<uint8_t>& colours) {
  int drawn = 0;
  for (int row = 1; row <= image.Rows(); ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (!inside(column, row)) {
        EXPECT_TRUE(image.Blank(column, row)) << column << "," << row;
      } else if (image.Char(column, row) != kBlank) {
        ++drawn;
        EXPECT_TRUE(colours.count(image.Attr(column, row))) << column << "," << row;
      } else {
        EXPECT_EQ(image.Attr(column, row) & 0x70, 0) << "a space on colour at " << column;
      }
    }
  }
  return drawn;
}

TEST(BrowserImage, LeavesTheListRowsBlankButForTheLogoCellsOfRows20And21) {
  const auto image = Of(tessera::BrowserImage);
  ASSERT_EQ(image.Rows(), 25);
  int logoCells = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool listRow = row >= 15 && row <= 21;
      const bool logoCorner = (row == 20 || row == 21) && column <= 2;
      if (listRow && !logoCorner) {
        EXPECT_TRUE(image.Blank(column, row)) << column << "," << row;
      } else if (image.Char(column, row) != kBlank) {
        ++logoCells;
      }
    }
  }
  EXPECT_GT(logoCells, 200);  // the logo is there
  EXPECT_NE(image.Text(25).find("2.0"), std::string::npos) << "the version label on row 25";
}

TEST(TitleScreenImage, KeepsItsLogoInRows10To16AndColumns25To57InGreys) {
  const auto image = Of(enlist::TitleScreenImage);
  ASSERT_EQ(image.Rows(), 25);
  const std::set<uint8_t> greys = {0x07, 0x08, 0x0F};
  const int logoCells = CheckDrawnInside(
      image,
      [](int column, int row) { return row >= 10 && row <= 16 && column >= 25 && column <= 57; },
      greys);
  EXPECT_GT(logoCells, 50);
}

TEST(FormHeaderImage, ColoursItsVisibleCellsInsideColumns14To68) {
  const auto image = Of(enlist::FormHeaderImage);
  ASSERT_EQ(image.Rows(), 11);
  const std::set<uint8_t> colours = {0x03, 0x05, 0x0B, 0x0D};
  const int visible = CheckDrawnInside(
      image, [](int column, int) { return column >= 14 && column <= 68; }, colours);
  EXPECT_GT(visible, 50);
}

}  // namespace
