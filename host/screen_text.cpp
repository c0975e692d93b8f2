/*
 * Turns a captured text-mode frame into a grid of characters with RGB colours, and that grid into
 * escape sequences for a terminal. ScreenOfFrame resolves attributes to RGB, so the later steps
 * need no palette. ScreenUpdate then sends the cells that differ from the previous screen, while
 * ScreenLeftBehind prints the final screen as ordinary lines. Both write through AppendCell, which
 * leaves out colours already in force and reduces the others to the depth the terminal supports.
 */
#include "host/screen_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace host {
namespace {

// Half a cell's scan lines: from here on a preset row scan counts as one whole row scrolled.
constexpr int kRowScanRoundsUp = pc::kCellHeight / 2;

bool IsBlankGlyph(uint8_t c) {
  return c == 0 || c == ' ' || c == 0xFF;
}

using Rgb = std::array<uint8_t, 3>;

int SquaredDistance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (size_t i = 0; i < 3; ++i) sum += (int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return sum;
}

// The xterm palette's colours 16-255: a 6 x 6 x 6 cube, then 24 greys.
constexpr std::array<uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// The comparison is strict, so a tie keeps the lower level: 115 is 20 away from both 95 and 135
// and gives 95.
int NearestCubeLevel(uint8_t value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

// Tries the nearest cube colour first, then the 24 greys. For 85, 85, 85 each channel picks level
// 95, giving index 16 + 36 + 6 + 1 = 59 at distance 300; grey 8 has level 88 at distance 27, so
// the result is 240.
int Nearest256Colour(const Rgb& rgb) {
  const int r = NearestCubeLevel(rgb[0]);
  const int g = NearestCubeLevel(rgb[1]);
  const int b = NearestCubeLevel(rgb[2]);
  int best = 16 + 36 * r + 6 * g + b;
  int bestDistance = SquaredDistance(rgb, {kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]});
  for (int grey = 0; grey < 24; ++grey) {
    const auto level = uint8_t(8 + 10 * grey);
    const int distance = SquaredDistance(rgb, {level, level, level});
    // A grey must be strictly nearer, so pure black stays at cube index 16.
    if (distance < bestDistance) {
      best = 232 + grey;
      bestDistance = distance;
    }
  }
  return best;
}

// The 16 text colours as the DAC holds them after a mode set, which the ANSI colours stand for.
constexpr std::array<Rgb, 16> kDefaultTextColours{{{0x00, 0x00, 0x00},
                                                   {0x00, 0x00, 0xAA},
                                                   {0x00, 0xAA, 0x00},
                                                   {0x00, 0xAA, 0xAA},
                                                   {0xAA, 0x00, 0x00},
                                                   {0xAA, 0x00, 0xAA},
                                                   {0xAA, 0x55, 0x00},
                                                   {0xAA, 0xAA, 0xAA},
                                                   {0x55, 0x55, 0x55},
                                                   {0x55, 0x55, 0xFF},
                                                   {0x55, 0xFF, 0x55},
                                                   {0x55, 0xFF, 0xFF},
                                                   {0xFF, 0x55, 0x55},
                                                   {0xFF, 0x55, 0xFF},
                                                   {0xFF, 0xFF, 0x55},
                                                   {0xFF, 0xFF, 0xFF}}};

// The SGR number of the nearest of the 16 colours: 30-37 and 90-97 for the foreground, 40-47
// and the bright backgrounds 100-107 for the background. The PC counts blue, green, red from
// bit 0; ANSI counts red, green, blue.
int Nearest16ColourSgr(bool foreground, const Rgb& rgb) {
  int best = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (SquaredDistance(rgb, kDefaultTextColours[colour]) <
        SquaredDistance(rgb, kDefaultTextColours[best])) {
      best = colour;
    }
  }
  // Swaps bits 0 and 2 and keeps bit 1. Brown, index 6, becomes 3 and so 33 as foreground; yellow,
  // index 14, also becomes 3 but has the bright bit, giving 93, or 103 as background.
  const int ansi = (best & 2) | (best & 1) << 2 | (best & 4) >> 2;
  const bool bright = (best & 8) != 0;
  return (foreground ? 30 : 40) + (bright ? 60 : 0) + ansi;
}

void AppendColour(std::string& out, ColourDepth depth, bool foreground, const Rgb& rgb) {
  // The longest sequence, true colour with three-digit channels, takes 19 characters, so nothing
  // is cut.
  char text[48];
  switch (depth) {
    case ColourDepth::kTrueColour:
      std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, rgb[0], rgb[1],
                    rgb[2]);
      break;
    case ColourDepth::k256Colours:
      std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", foreground ? 38 : 48,
                    Nearest256Colour(rgb));
      break;
    case ColourDepth::k16Colours:
      std::snprintf(text, sizeof text, "\x1b[%dm", Nearest16ColourSgr(foreground, rgb));
      break;
  }
  out += text;
}

void AppendMove(std::string& out, int column, int row) {
  char text[32];
  // Terminal positions are 1-based with the row first: column 4, row 2 is sent as 3;5.
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  out += text;
}

void AppendGlyph(std::string& out, uint8_t character) {
  // All the blank codes go out as a plain space, so each cell still advances the cursor by one
  // column.
  cp437::AppendUtf8(out, IsBlankGlyph(character) ? U' ' : cp437::Cp437ToUnicode(character));
}

// A cell at the terminal's cursor: the colours that differ from the pen's (both of them when
// there is no pen yet), then the glyph. The cell becomes the pen.
void AppendCell(std::string& out, ColourDepth depth, const TextCell*& pen, const TextCell& cell) {
  if (pen == nullptr || pen->foreground != cell.foreground)
    AppendColour(out, depth, true, cell.foreground);
  if (pen == nullptr || pen->background != cell.background)
    AppendColour(out, depth, false, cell.background);
  // The pen is a pointer to the cell, not a copy, so the screen it belongs to must outlive the
  // pen.
  pen = &cell;
  AppendGlyph(out, cell.character);
}

}  // namespace

ColourDepth ColourDepthOf(const char* colorterm, const char* term) {
  // COLORTERM is checked before TERM, so a true colour claim wins over a 256-colour terminal name.
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::kTrueColour;
  }
  // A substring match, so names such as xterm-256color qualify; an unset or other TERM falls back
  // to 16 colours.
  if (term != nullptr && std::strstr(term, "256col") != nullptr) return ColourDepth::k256Colours;
  return ColourDepth::k16Colours;
}

ColourDepth ColourDepthOfEnvironment() {
  return ColourDepthOf(std::getenv("COLORTERM"), std::getenv("TERM"));
}

TextScreen ScreenOfFrame(const pc::Frame& frame) {
  TextScreen screen;
  const int firstRow = frame.presetRowScan >= kRowScanRoundsUp ? 1 : 0;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      // Each cell is two bytes, character then attribute. With firstRow at 1 the last row read is
      // index kRows, so the frame must hold one row more than is shown.
      const int offset = (firstRow + row) * pc::kBytesPerRow + column * 2;
      const uint8_t attr = frame.cells[offset + 1];
      const pc::CellColours colours = frame.ColoursOf(attr);
      TextCell& cell = screen.cells[row * pc::kColumns + column];
      cell.character = frame.cells[offset];
      frame.ColourRgb(colours.foreground, cell.foreground.data());
      frame.ColourRgb(colours.background, cell.background.data());
    }
  }
  int column = 0;
  int row = 0;
  // The cursor is reported in the frame's rows, so it moves up with the text; if that takes it off
  // the screen it stays hidden at 0, 0.
  if (frame.CursorShows(column, row) && row - firstRow >= 0 && row - firstRow < pc::kRows) {
    screen.cursorVisible = true;
    screen.cursorColumn = column;
    screen.cursorRow = row - firstRow;
  }
  return screen;
}

std::string ScreenUpdate(const TextScreen* before, const TextScreen& after, ColourDepth depth) {
  std::string out;
  // Hidden while cells are drawn so it doesn't flicker across the screen; it comes back at the end
  // if the new screen shows it.
  out += "\x1b[?25l";
  // No cell matches -1, so the first cell sent gets an explicit move.
  int penColumn = -1;
  int penRow = -1;
  const TextCell* pen = nullptr;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      const TextCell& cell = after.cells[row * pc::kColumns + column];
      // Skipping a cell leaves the pen valid, since moving the cursor doesn't change the
      // terminal's colours.
      if (before != nullptr && before->cells[row * pc::kColumns + column] == cell) continue;
      // Neighbouring changed cells need no move, because writing one leaves the cursor on the
      // next.
      if (penRow != row || penColumn != column) AppendMove(out, column, row);
      AppendCell(out, depth, pen, cell);
      penRow = row;
      penColumn = column + 1;
      // Writing the last column leaves the terminal's cursor in a pending-wrap state.
      if (penColumn == pc::kColumns) penRow = -1;
    }
  }
  if (after.cursorVisible) {
    AppendMove(out, after.cursorColumn, after.cursorRow);
    out += "\x1b[?25h";
  }
  return out;
}

std::string ScreenLeftBehind(const TextScreen& screen, ColourDepth depth) {
  // Rows above the cursor are kept even when blank. With the cursor on row 5 and nothing from
  // there down, rows 0 to 4 are printed and the prompt lands on row 5.
  int lastRow = screen.cursorRow - 1;
  for (int row = pc::kRows - 1; row > lastRow; --row) {
    bool blank = true;
    for (int column = 0; column < pc::kColumns && blank; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
      // A blank character on a coloured background is still visible, so it counts as content.
      blank = IsBlankGlyph(cell.character) && cell.background == std::array<uint8_t, 3>{};
    }
    if (!blank) {
      lastRow = row;
      break;
    }
  }
  std::string out;
  for (int row = 0; row <= lastRow; ++row) {
    int end = pc::kColumns;
    while (end > 0) {
      const TextCell& cell = screen.cells[row * pc::kColumns + end - 1];
      if (!IsBlankGlyph(cell.character) || cell.background != std::array<uint8_t, 3>{}) break;
      --end;
    }
    // Each row ends with a colour reset, so the next must send both colours again.
    const TextCell* pen = nullptr;
    for (int column = 0; column < end; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
      AppendCell(out, depth, pen, cell);
    }
    // The reset comes before the line break so that a background colour can't spill into the new
    // line.
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
