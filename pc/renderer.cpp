#include "pc/renderer.h"

#include <array>
#include <cstring>

namespace pc {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Codes C0h-DFh repeat their eighth dot in the ninth column when line graphics are on.
bool RepeatsEighthDot(uint8_t code, uint8_t modeControl) {
  return (modeControl & kModeLineGraphics) != 0 && (code & 0xE0) == 0xC0;
}

}  // namespace

void RenderFrame(const Frame& frame, uint8_t* rgb) {
  std::array<Rgb, 16> colours;
  for (int c = 0; c < 16; ++c) {
    uint8_t value[3];
    frame.ColourRgb(uint8_t(c), value);
    colours[c] = {value[0], value[1], value[2]};
  }
  int cursorColumn = -1;
  int cursorRow = -1;
  const bool cursorEnabled = frame.cursorBlinkOn && frame.CursorShows(cursorColumn, cursorRow);
  const int cursorFirst = frame.CursorShape().FirstLine();
  const int cursorLast = frame.CursorShape().LastLine();

  uint8_t* out = rgb;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int line = y + frame.presetRowScan;
    const int row = line / kCellHeight;
    const int scan = line % kCellHeight;
    const uint8_t* cells = frame.cells.data() + row * kBytesPerRow;
    const bool cursorLine =
        cursorEnabled && row == cursorRow && scan >= cursorFirst && scan <= cursorLast;
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t code = cells[column * 2];
      const uint8_t attr = cells[column * 2 + 1];
      const CellColours cellColours = frame.ColoursOf(attr);
      uint16_t dots = uint16_t(frame.font[code * kCellHeight + scan] << 1);
      if (RepeatsEighthDot(code, frame.modeControl)) dots |= (dots >> 1) & 1;
      if (cursorLine && column == cursorColumn) dots = 0x1FF;
      const Rgb fg = colours[cellColours.foreground];
      const Rgb bg = colours[cellColours.background];
      for (int bit = 8; bit >= 0; --bit) {
        const Rgb& c = ((dots >> bit) & 1) != 0 ? fg : bg;
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out += 3;
      }
    }
  }
}

}  // namespace pc
