#pragma once
// The adapter's frame as terminal text: 80 x 25 cells of UTF-8 in the colours the terminal has
// (24-bit, the 256-colour cube or the 16 ANSI colours), sent as the changes since the last
// frame, and the screen a program leaves behind.
#include <array>
#include <cstdint>
#include <string>

#include "pc/video.h"

namespace host {

struct TextCell {
  uint8_t character = ' ';
  std::array<uint8_t, 3> foreground{};
  std::array<uint8_t, 3> background{};
  bool operator==(const TextCell&) const = default;
};

struct TextScreen {
  std::array<TextCell, pc::kColumns * pc::kRows> cells{};
  bool cursorVisible = false;
  int cursorColumn = 0;  // 0-based
  int cursorRow = 0;
};

// The colours a terminal shows, as its environment says: 24-bit only where COLORTERM says so
// ("truecolor", "24bit"), the 256-colour cube where TERM names 256 colours, else the 16 ANSI
// colours. Null stands for an unset variable.
enum class ColourDepth { kTrueColour, k256Colours, k16Colours };
ColourDepth ColourDepthOf(const char* colorterm, const char* term);
ColourDepth ColourDepthOfEnvironment();

// The cells the frame shows, rows granular: the preset row scan rounds to the nearest row.
TextScreen ScreenOfFrame(const pc::Frame& frame);

// Where the screen sits on the terminal: its top left cell (0-based), and whether the terminal
// has columns beside it (which a scroll must leave in the terminal's own background).
struct Placement {
  int top = 0;
  int left = 0;
  bool margins = false;
};

// Escape sequences that turn `before` into `after` on the terminal, in the screen's first `rows`
// rows; without `before` every cell is sent. Only what can be seen is sent: a cell that looks
// the same is left alone, and a colour a cell does not show (the foreground of a blank, the
// background of a full block) is not set. A picture that moved by whole rows is scrolled on the
// terminal, so only the rows that came in and the cells that otherwise changed are drawn.
// Empty when nothing the terminal shows would change.
std::string ScreenUpdate(const TextScreen* before, const TextScreen& after,
                         ColourDepth depth = ColourDepth::kTrueColour, int rows = pc::kRows,
                         const Placement& at = {});

// The screen from `firstRow` on, at the top, for a terminal with fewer rows than the screen.
TextScreen RowsFrom(const TextScreen& screen, int firstRow);

// Which row a terminal of `rows` rows shows first, after it showed from `firstRow` on: the
// part that holds the cursor, else the part that changed since `before`, when that fits.
int FollowedFirstRow(const TextScreen* before, const TextScreen& after, int firstRow, int rows);

// The screen for the main screen after the program: trailing blanks and the empty rows below
// the cursor trimmed, colours as SGR, ending where the prompt should start.
std::string ScreenLeftBehind(const TextScreen& screen,
                             ColourDepth depth = ColourDepth::kTrueColour);

}  // namespace host
