#pragma once
// The adapter's frame as terminal text: 80 x 25 cells of UTF-8 with 24-bit colours, sent as
// the changes since the last frame, and the screen a program leaves behind.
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

// The cells the frame shows, rows granular: the preset row scan rounds to the nearest row.
TextScreen ScreenOfFrame(const pc::Frame& frame);

// Escape sequences that turn `before` into `after` on a terminal whose top left is (1, 1);
// with `full` every cell is sent.
std::string ScreenUpdate(const TextScreen* before, const TextScreen& after);

// The screen for the main screen after the program: trailing blanks and the empty rows below
// the cursor trimmed, colours as SGR, ending where the prompt should start.
std::string ScreenLeftBehind(const TextScreen& screen);

}  // namespace host
