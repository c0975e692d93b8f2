#include "host/screen_text.h"

#include <cstdio>

#include "pc/cp437.h"

namespace host {
namespace {

constexpr int kRowScanRoundsUp = pc::kCellHeight / 2;

bool IsBlankGlyph(uint8_t c) {
  return c == 0 || c == ' ' || c == 0xFF;
}

void AppendColour(std::string& out, bool foreground, const std::array<uint8_t, 3>& rgb) {
  char text[48];
  std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, rgb[0], rgb[1],
                rgb[2]);
  out += text;
}

void AppendMove(std::string& out, int column, int row) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  out += text;
}

void AppendGlyph(std::string& out, uint8_t character) {
  cp437::AppendUtf8(out, IsBlankGlyph(character) ? U' ' : cp437::Cp437ToUnicode(character));
}

// A cell at the terminal's cursor: the colours that differ from the pen's (both of them when
// there is no pen yet), then the glyph. The cell becomes the pen.
void AppendCell(std::string& out, const TextCell*& pen, const TextCell& cell) {
  if (pen == nullptr || pen->foreground != cell.foreground)
    AppendColour(out, true, cell.foreground);
  if (pen == nullptr || pen->background != cell.background)
    AppendColour(out, false, cell.background);
  pen = &cell;
  AppendGlyph(out, cell.character);
}

}  // namespace

TextScreen ScreenOfFrame(const pc::Frame& frame) {
  TextScreen screen;
  const int firstRow = frame.presetRowScan >= kRowScanRoundsUp ? 1 : 0;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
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
  if (frame.CursorShows(column, row) && row - firstRow >= 0 && row - firstRow < pc::kRows) {
    screen.cursorVisible = true;
    screen.cursorColumn = column;
    screen.cursorRow = row - firstRow;
  }
  return screen;
}

std::string ScreenUpdate(const TextScreen* before, const TextScreen& after) {
  std::string out;
  out += "\x1b[?25l";
  int penColumn = -1;
  int penRow = -1;
  const TextCell* pen = nullptr;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      const TextCell& cell = after.cells[row * pc::kColumns + column];
      if (before != nullptr && before->cells[row * pc::kColumns + column] == cell) continue;
      if (penRow != row || penColumn != column) AppendMove(out, column, row);
      AppendCell(out, pen, cell);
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

std::string ScreenLeftBehind(const TextScreen& screen) {
  int lastRow = screen.cursorRow - 1;
  for (int row = pc::kRows - 1; row > lastRow; --row) {
    bool blank = true;
    for (int column = 0; column < pc::kColumns && blank; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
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
    const TextCell* pen = nullptr;
    for (int column = 0; column < end; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
      AppendCell(out, pen, cell);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
