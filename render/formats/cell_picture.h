#pragma once
// A piece read from one of the formats stored as cells (BIN, XBin, ArtWorx, iCE Draw, PCBoard,
// TundraDraw, plain text): its cells, and the font and colours it brings, to be drawn line by
// line as the adapter would draw them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/renderer.h"

namespace host::formats {

// The deepest picture: as deep as the ANSI interpreter's page.
constexpr int kMaxRows = 32767;
// A picture holds at most as many cells as 32767 rows of 320 columns, 20 MiB of them: wider
// pieces stop at fewer rows.
constexpr std::size_t kMaxCells = std::size_t(kMaxRows) * 320;
constexpr int kGlyphs = 256;
constexpr int kMaxGlyphHeight = 32;

struct CellPicture {
  int columns = pc::kColumns;
  int rows = 0;
  std::vector<uint8_t> cells;  // a character and an attribute a cell, row after row
  // The piece's own glyphs, glyphHeight bytes each, 256 or 512 of them; empty for the
  // programs' font. With 512, attribute bit 3 picks the second 256 as well.
  std::vector<uint8_t> font;
  int glyphHeight = pc::kCellHeight;
  // The piece's own colours for attribute nibbles 0-15; empty for the VGA's.
  std::optional<pc::Colours> palette;
  bool ice = false;  // attribute bit 7 brightens the background
  int dots = 8;      // dots a cell is wide: 8, or 9 as the VGA shows line graphics
  // A colour of its own for each cell's foreground and background (TundraDraw), or empty.
  std::vector<pc::Rgb> foreground;
  std::vector<pc::Rgb> background;
  bool cut = false;  // rows past kMaxRows were left out

  bool trueColour = false;
  bool TrueColour() const { return trueColour; }
  bool Glyphs512() const { return font.size() == std::size_t(2 * kGlyphs * glyphHeight); }
  // The deepest the picture may go at its width.
  int RowLimit() const;
  // Room for `count` rows (up to RowLimit()), blank cells in light grey on black.
  void GrowTo(int count);
};

// What the drawing needs beside the picture: the glyphs and colours in force.
struct CellLook {
  const uint8_t* font;  // 256 (or 512) glyphs, glyphHeight bytes each
  int glyphHeight;
  pc::Colours colours;
};

// The picture's own font and palette, or the programs' 8x16 font and `vga` colours.
CellLook LookOf(const CellPicture& picture, const uint8_t* programFont, const pc::Colours& vga);

// Pixel line y as colour numbers (palette pictures) or RGB triples (true-colour ones),
// columns * dots of them.
void DrawPictureLine(const CellPicture& picture, const CellLook& look, int y, uint8_t* out);

// Pixel line y of a palette picture packed two dots a byte, the left one in the high nibble,
// colour number n as numbers[n]: the bytes of a 4-bit PNG line, made without the line of
// numbers.
void DrawPictureLineNibbles(const CellPicture& picture, const CellLook& look, int y,
                            const std::array<uint8_t, 16>& numbers, uint8_t* packed);

// The colour numbers the picture can show, bit n for number n.
uint16_t ColoursUsed(const CellPicture& picture, const CellLook& look);

}  // namespace host::formats
