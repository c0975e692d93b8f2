#pragma once
// The block, shade and line glyphs of code page 437 (B0h-DFh, and the dots and the small
// square F9h, FAh, FEh) drawn from the geometry of the VGA's 8 x 16 character set, which the
// art of the scene was drawn with: a piece that meets another at a cell edge meets it on the
// same dots. fontc draws the built-in font's glyphs of these codes with it, and ScreenFont's
// source holds the same glyphs.
//
// Lines: a single vertical line is columns 3-4, a double one columns 2-3 and 5-6; a single
// horizontal line is row 7, a double one rows 5 and 7. The half blocks split below row 6 and
// after column 3; the shades are a sparse, a checked and a dense dither of period 4 x 2.
#include <array>
#include <cstdint>
#include <optional>

namespace graphic_glyphs {

using Glyph = std::array<uint8_t, 16>;

namespace detail {

enum Line : uint8_t { kNone = 0, kSingle = 1, kDouble = 2 };

// The lines of a box piece toward each edge of the cell.
struct Arms {
  Line up, down, left, right;
};

// B3h to DAh.
constexpr Arms kBoxPieces[] = {
    {kSingle, kSingle, kNone, kNone},      // B3 │
    {kSingle, kSingle, kSingle, kNone},    // B4 ┤
    {kSingle, kSingle, kDouble, kNone},    // B5 ╡
    {kDouble, kDouble, kSingle, kNone},    // B6 ╢
    {kNone, kDouble, kSingle, kNone},      // B7 ╖
    {kNone, kSingle, kDouble, kNone},      // B8 ╕
    {kDouble, kDouble, kDouble, kNone},    // B9 ╣
    {kDouble, kDouble, kNone, kNone},      // BA ║
    {kNone, kDouble, kDouble, kNone},      // BB ╗
    {kDouble, kNone, kDouble, kNone},      // BC ╝
    {kDouble, kNone, kSingle, kNone},      // BD ╜
    {kSingle, kNone, kDouble, kNone},      // BE ╛
    {kNone, kSingle, kSingle, kNone},      // BF ┐
    {kSingle, kNone, kNone, kSingle},      // C0 └
    {kSingle, kNone, kSingle, kSingle},    // C1 ┴
    {kNone, kSingle, kSingle, kSingle},    // C2 ┬
    {kSingle, kSingle, kNone, kSingle},    // C3 ├
    {kNone, kNone, kSingle, kSingle},      // C4 ─
    {kSingle, kSingle, kSingle, kSingle},  // C5 ┼
    {kSingle, kSingle, kNone, kDouble},    // C6 ╞
    {kDouble, kDouble, kNone, kSingle},    // C7 ╟
    {kDouble, kNone, kNone, kDouble},      // C8 ╚
    {kNone, kDouble, kNone, kDouble},      // C9 ╔
    {kDouble, kNone, kDouble, kDouble},    // CA ╩
    {kNone, kDouble, kDouble, kDouble},    // CB ╦
    {kDouble, kDouble, kNone, kDouble},    // CC ╠
    {kNone, kNone, kDouble, kDouble},      // CD ═
    {kDouble, kDouble, kDouble, kDouble},  // CE ╬
    {kSingle, kNone, kDouble, kDouble},    // CF ╧
    {kDouble, kNone, kSingle, kSingle},    // D0 ╨
    {kNone, kSingle, kDouble, kDouble},    // D1 ╤
    {kNone, kDouble, kSingle, kSingle},    // D2 ╥
    {kDouble, kNone, kNone, kSingle},      // D3 ╙
    {kSingle, kNone, kNone, kDouble},      // D4 ╘
    {kNone, kSingle, kNone, kDouble},      // D5 ╒
    {kNone, kDouble, kNone, kSingle},      // D6 ╓
    {kDouble, kDouble, kSingle, kSingle},  // D7 ╫
    {kSingle, kSingle, kDouble, kDouble},  // D8 ╪
    {kSingle, kNone, kSingle, kNone},      // D9 ┘
    {kNone, kSingle, kNone, kSingle},      // DA ┌
};

constexpr int kWidth = 8;
constexpr int kHeight = 16;

// Where the lines lie: strokes as [first, last] dots across the line.
struct Stroke {
  int first, last;
};
constexpr Stroke kSingleColumns{3, 4};
constexpr Stroke kDoubleColumns[] = {{2, 3}, {5, 6}};
constexpr Stroke kSingleRow{7, 7};
constexpr Stroke kDoubleRows[] = {{5, 5}, {7, 7}};
// The gap inside a double line.
constexpr int kGapColumn = 4;
constexpr int kGapRow = 6;

class Canvas {
 public:
  constexpr void Fill(int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) Set(x, y, true);
    }
  }
  constexpr void Set(int x, int y, bool lit) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    const auto bit = uint8_t(0x80 >> x);
    glyph_[size_t(y)] = uint8_t(lit ? glyph_[size_t(y)] | bit : glyph_[size_t(y)] & ~bit);
  }
  constexpr const Glyph& Result() const { return glyph_; }

 private:
  Glyph glyph_{};
};

// The strokes of one axis's line, and the span they cover together.
struct AxisLines {
  const Stroke* strokes;
  int count;
  constexpr Stroke Near(bool towardLow) const {
    return towardLow ? strokes[0] : strokes[count - 1];
  }
  constexpr int Low() const { return strokes[0].first; }
  constexpr int High() const { return strokes[count - 1].last; }
};

constexpr AxisLines Columns(Line line) {
  return line == kDouble ? AxisLines{kDoubleColumns, 2} : AxisLines{&kSingleColumns, 1};
}
constexpr AxisLines Rows(Line line) {
  return line == kDouble ? AxisLines{kDoubleRows, 2} : AxisLines{&kSingleRow, 1};
}

// Double lines meeting double lines: the gaps of the arms joined at the centre, walled on
// both sides; where walls cross a gap, the gap wins, so the inner corners stay open.
constexpr Glyph DoubleJunction(const Arms& arms) {
  bool gap[kHeight][kWidth]{};
  if (arms.up != kNone) {
    for (int y = 0; y <= kGapRow; ++y) gap[y][kGapColumn] = true;
  }
  if (arms.down != kNone) {
    for (int y = kGapRow; y < kHeight; ++y) gap[y][kGapColumn] = true;
  }
  if (arms.left != kNone) {
    for (int x = 0; x <= kGapColumn; ++x) gap[kGapRow][x] = true;
  }
  if (arms.right != kNone) {
    for (int x = kGapColumn; x < kWidth; ++x) gap[kGapRow][x] = true;
  }
  // The walls: two dots beside a gap across it sideways, one dot above and below it.
  Canvas canvas;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (gap[y][x]) canvas.Fill(x - 2, x + 2, y - 1, y + 1);
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (gap[y][x]) canvas.Set(x, y, false);
    }
  }
  return canvas.Result();
}

// Every other piece: each arm runs from its edge to the line across it, over that line when
// the line ends here or the arm goes on beyond it, and up to its near stroke when a double
// line passes straight through.
constexpr Glyph Junction(const Arms& arms) {
  const Line vertical = arms.up != kNone ? arms.up : arms.down;
  const Line horizontal = arms.left != kNone ? arms.left : arms.right;
  const AxisLines columns = Columns(vertical);
  const AxisLines rows = Rows(horizontal);
  const bool verticalThrough = arms.up != kNone && arms.down != kNone;
  const bool horizontalThrough = arms.left != kNone && arms.right != kNone;
  Canvas canvas;
  // The vertical arms, as far as the horizontal line allows.
  for (int i = 0; i < columns.count; ++i) {
    const Stroke stroke = columns.strokes[i];
    if (arms.up != kNone) {
      int last = kHeight - 1;
      if (horizontal != kNone && arms.down == kNone) {
        last = horizontal == kDouble && horizontalThrough ? rows.Near(true).last : rows.High();
      }
      canvas.Fill(stroke.first, stroke.last, 0, last);
    }
    if (arms.down != kNone) {
      int first = 0;
      if (horizontal != kNone && arms.up == kNone) {
        first = horizontal == kDouble && horizontalThrough ? rows.Near(false).first : rows.Low();
      }
      canvas.Fill(stroke.first, stroke.last, first, kHeight - 1);
    }
  }
  // The horizontal arms, as far as the vertical line allows.
  for (int i = 0; i < rows.count; ++i) {
    const Stroke stroke = rows.strokes[i];
    if (arms.left != kNone) {
      int last = kWidth - 1;
      if (vertical != kNone && arms.right == kNone) {
        last = vertical == kDouble && verticalThrough ? columns.Near(true).last : columns.High();
      }
      canvas.Fill(0, last, stroke.first, stroke.last);
    }
    if (arms.right != kNone) {
      int first = 0;
      if (vertical != kNone && arms.left == kNone) {
        first = vertical == kDouble && verticalThrough ? columns.Near(false).first : columns.Low();
      }
      canvas.Fill(first, kWidth - 1, stroke.first, stroke.last);
    }
  }
  return canvas.Result();
}

constexpr Glyph BoxPiece(const Arms& arms) {
  const bool anySingle =
      arms.up == kSingle || arms.down == kSingle || arms.left == kSingle || arms.right == kSingle;
  return anySingle ? Junction(arms) : DoubleJunction(arms);
}

// Rows alternate between two bytes.
constexpr Glyph Dither(uint8_t even, uint8_t odd) {
  Glyph glyph{};
  for (size_t row = 0; row < glyph.size(); ++row) glyph[row] = row % 2 == 0 ? even : odd;
  return glyph;
}

constexpr Glyph Block(int x0, int x1, int y0, int y1) {
  Canvas canvas;
  canvas.Fill(x0, x1, y0, y1);
  return canvas.Result();
}

// The solid glyphs: one rectangle of dots each, [x0, x1] by [y0, y1].
struct SolidGlyph {
  uint8_t code;
  int x0, x1, y0, y1;
};
constexpr SolidGlyph kSolidGlyphs[] = {
    {0xDB, 0, 7, 0, 15},  // full block
    {0xDC, 0, 7, 7, 15},  // lower half
    {0xDD, 0, 3, 0, 15},  // left half
    {0xDE, 4, 7, 0, 15},  // right half
    {0xDF, 0, 7, 0, 6},   // upper half
    {0xF9, 3, 4, 7, 8},   // bullet operator
    {0xFA, 3, 4, 7, 7},   // middle dot
    {0xFE, 1, 6, 4, 10},  // small square
};

}  // namespace detail

// The glyph of a code this geometry draws; nothing for any other code.
constexpr std::optional<Glyph> GraphicGlyph(uint8_t code) {
  using namespace detail;
  // The light, medium and dark shades.
  if (code == 0xB0) return Dither(0x11, 0x44);
  if (code == 0xB1) return Dither(0x55, 0xAA);
  if (code == 0xB2) return Dither(0xDD, 0x77);
  if (code >= 0xB3 && code <= 0xDA) return BoxPiece(kBoxPieces[code - 0xB3]);
  for (const SolidGlyph& solid : kSolidGlyphs) {
    if (solid.code == code) return Block(solid.x0, solid.x1, solid.y0, solid.y1);
  }
  return std::nullopt;
}

}  // namespace graphic_glyphs
