/*
 * Holds a piece as rows of character and attribute cells and turns it into pixel lines. The
 * columns are set first, GrowTo then makes the rows, and LookOf settles the font, glyph height and
 * palette for drawing. DrawPictureLine and DrawPictureLineNibbles pick glyphs, colours and the
 * ninth dot by the same rules, so a change to one belongs in the other. They keep nothing between
 * calls, so lines may be drawn in any order.
 */
#include "render/formats/cell_picture.h"

#include <algorithm>
#include <cstring>

namespace host::formats {
namespace {

constexpr uint8_t kBlankCell[2] = {0x20, 0x07};
constexpr int kLineGraphicsFirst = 0xC0;  // codes C0h-DFh repeat their eighth dot
constexpr int kLineGraphicsLast = 0xDF;
constexpr uint8_t kSecondFontBit = 0x08;

// Colour numbers 0-15, not colours: the palette is applied later.
struct CellColours {
  uint8_t foreground;
  uint8_t background;
};

CellColours ColoursOf(const CellPicture& picture, uint8_t attribute) {
  // With 512 glyphs the brightness bit picks the second 256 and still colours the
  // foreground, as the palette registers leave it at start.
  const uint8_t foreground = attribute & 0x0F;
  // Attribute 9Fh gives background 9 with ice and 1 without; its foreground is 15 either way.
  const uint8_t background = picture.ice ? attribute >> 4 : (attribute >> 4) & 0x07;
  return {foreground, background};
}

// Points at the glyph's top line. With 512 glyphs of 16 lines, code 41h and attribute 0Fh give
// index 65 + 256 = 321, at byte 5136.
const uint8_t* GlyphOf(const CellPicture& picture, const CellLook& look, uint8_t code,
                       uint8_t attribute) {
  int index = code;
  if (picture.Glyphs512() && (attribute & kSecondFontBit) != 0) index += kGlyphs;
  return look.font + std::size_t(index) * std::size_t(look.glyphHeight);
}

}  // namespace

int CellPicture::RowLimit() const {
  // At 80 columns kMaxRows is the limit; at 640 the cell budget allows 16383 rows. The inner max
  // avoids dividing by zero, and the outer one leaves even a very wide picture one row.
  return int(std::max<std::size_t>(
      1, std::min<std::size_t>(kMaxRows, kMaxCells / std::size_t(std::max(columns, 1)))));
}

void CellPicture::GrowTo(int count) {
  count = std::min(count, RowLimit());
  // The picture never shrinks, and cells already written keep their contents.
  if (count <= rows) return;
  // The columns must be final before the first growth, since cells are found by row * columns and
  // are not moved if the width changes.
  const std::size_t cellCount = std::size_t(count) * std::size_t(columns);
  cells.reserve(cellCount * 2);
  while (cells.size() < cellCount * 2) cells.insert(cells.end(), kBlankCell, kBlankCell + 2);
  // DrawPictureLine indexes these by cell, so trueColour has to be set before the rows are grown.
  if (TrueColour()) {
    foreground.resize(cellCount, pc::Rgb{0xAA, 0xAA, 0xAA});
    background.resize(cellCount, pc::Rgb{0, 0, 0});
  }
  rows = count;
}

// The look borrows its glyphs: the picture, or the program's font, must outlive it, and the
// picture's font must not be reallocated meanwhile. The height changes together with the font, as
// glyph offsets depend on both.
CellLook LookOf(const CellPicture& picture, const uint8_t* programFont, const pc::Colours& vga) {
  CellLook look{programFont, pc::kCellHeight, picture.palette.value_or(vga)};
  if (!picture.font.empty()) {
    look.font = picture.font.data();
    look.glyphHeight = picture.glyphHeight;
  }
  return look;
}

void DrawPictureLine(const CellPicture& picture, const CellLook& look, int y, uint8_t* out) {
  const int row = y / look.glyphHeight;
  const int scan = y % look.glyphHeight;
  const std::size_t first = std::size_t(row) * std::size_t(picture.columns);
  const uint8_t* cells = picture.cells.data() + first * 2;
  const bool nine = picture.dots == 9;
  for (int column = 0; column < picture.columns; ++column) {
    const uint8_t code = cells[column * 2];
    const uint8_t attribute = cells[column * 2 + 1];
    const uint8_t bits = GlyphOf(picture, look, code, attribute)[scan];
    // The ninth dot repeats the eighth, bit 0, for line graphics so that they join across cells;
    // for other codes it is background.
    const bool ninth =
        nine && code >= kLineGraphicsFirst && code <= kLineGraphicsLast && (bits & 1) != 0;
    const int dots = nine ? 9 : 8;
    // Here the cell's own colours replace the attribute's, though the attribute may still have
    // picked the glyph. Each dot takes three bytes instead of one.
    if (picture.TrueColour()) {
      const pc::Rgb fore = picture.foreground[first + std::size_t(column)];
      const pc::Rgb back = picture.background[first + std::size_t(column)];
      for (int dot = 0; dot < dots; ++dot) {
        // Bit 7 is the leftmost dot.
        const bool ink = dot < 8 ? (bits >> (7 - dot) & 1) != 0 : ninth;
        const pc::Rgb& c = ink ? fore : back;
        *out++ = c.r;
        *out++ = c.g;
        *out++ = c.b;
      }
      continue;
    }
    const CellColours colours = ColoursOf(picture, attribute);
    for (int dot = 0; dot < 8; ++dot) {
      *out++ = (bits >> (7 - dot) & 1) != 0 ? colours.foreground : colours.background;
    }
    if (nine) *out++ = ninth ? colours.foreground : colours.background;
  }
}

void DrawPictureLineNibbles(const CellPicture& picture, const CellLook& look, int y,
                            const std::array<uint8_t, 16>& numbers, uint8_t* packed) {
  const int row = y / look.glyphHeight;
  const int scan = y % look.glyphHeight;
  const uint8_t* cells = picture.cells.data() + std::size_t(row) * std::size_t(picture.columns) * 2;
  const std::array<uint8_t, 16> table = numbers;  // a copy: stores cannot alias it
  const bool nine = picture.dots == 9;
  // Nibbles not yet stored, the oldest highest: at most 4 carried over and a cell's 36.
  uint64_t pending = 0;
  int pendingBits = 0;
  for (int column = 0; column < picture.columns; ++column) {
    const uint8_t code = cells[column * 2];
    const uint8_t attribute = cells[column * 2 + 1];
    const uint8_t bits = GlyphOf(picture, look, code, attribute)[scan];
    const CellColours colours = ColoursOf(picture, attribute);
    const uint32_t foreground = table[colours.foreground & 0x0F] & 0x0Fu;
    const uint32_t background = table[colours.background & 0x0F] & 0x0Fu;
    // Eight dots become eight nibbles, already mapped through the table, so they are shifted in at
    // once.
    pending = pending << 32 | pc::DotNibbles(bits, foreground, background);
    pendingBits += 32;
    if (nine) {
      const bool ninth = code >= kLineGraphicsFirst && code <= kLineGraphicsLast && (bits & 1) != 0;
      pending = pending << 4 | (ninth ? foreground : background);
      pendingBits += 4;
    }
    // With nine dots the first cell's 36 bits store four bytes and carry a nibble; the second
    // makes 40 bits, stores five and carries none. Bits already stored stay above pendingBits, and
    // the cast drops them.
    while (pendingBits >= 8) {
      pendingBits -= 8;
      *packed++ = uint8_t(pending >> pendingBits);
    }
  }
  // An odd number of dots leaves one nibble, which goes in the high half with zero below: 81
  // columns of 9 dots are 729 dots in 365 bytes.
  if (pendingBits == 4) *packed = uint8_t(pending << 4);
}

uint16_t ColoursUsed(const CellPicture& picture, const CellLook& look) {
  // Which glyphs have ink at all: a blank glyph never shows its foreground.
  const int glyphs = picture.Glyphs512() ? 2 * kGlyphs : kGlyphs;
  // Found once for each glyph, so that a cell needs only a lookup.
  std::vector<bool> inked(std::size_t(glyphs), false);
  for (int g = 0; g < glyphs; ++g) {
    const uint8_t* glyph = look.font + std::size_t(g) * std::size_t(look.glyphHeight);
    inked[std::size_t(g)] =
        std::any_of(glyph, glyph + look.glyphHeight, [](uint8_t bits) { return bits != 0; });
  }
  uint16_t used = 0;
  const std::size_t count = std::size_t(picture.rows) * std::size_t(picture.columns);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t code = picture.cells[i * 2];
    const uint8_t attribute = picture.cells[i * 2 + 1];
    const CellColours colours = ColoursOf(picture, attribute);
    // A full glyph hides its background in 8-dot cells; every cell shows it otherwise too.
    used |= uint16_t(1u << colours.background);
    // This has to pick the same glyph as GlyphOf, or a colour that is drawn could be missed.
    const int index =
        code + (picture.Glyphs512() && (attribute & kSecondFontBit) != 0 ? kGlyphs : 0);
    // Without ice, attribute 1Eh on a blank glyph sets bit 1 alone; on an inked one it sets bit 14
    // too, making 4002h.
    if (inked[std::size_t(index)]) used |= uint16_t(1u << colours.foreground);
  }
  return used;
}

}  // namespace host::formats
