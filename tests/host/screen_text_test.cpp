// The frame as terminal text: rows granular, colours from the DAC, blink, the cursor, only
// changed cells sent, colours in the depth the terminal has, and the screen left behind for
// the prompt.
#include "host/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

pc::Frame FrameOf(pc::Machine& machine) {
  pc::Frame frame;
  machine.Video().CaptureFrame(frame);
  return frame;
}

void Put(pc::Machine& machine, int cell, uint8_t character, uint8_t attr) {
  machine.Video().Memory()[cell * 2] = character;
  machine.Video().Memory()[cell * 2 + 1] = attr;
}

TEST(ScreenText, CellsTakeTheirColoursFromTheDacThroughThePalette) {
  pc::Machine machine;
  Put(machine, 0, 0xB0, 0x19);
  machine.Out8(pc::kDacWriteIndexPort, 57);  // colour 9's register
  for (uint8_t level : {21, 0, 63}) machine.Out8(pc::kDacDataPort, level);
  const host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  EXPECT_EQ(screen.cells[0].character, 0xB0);
  EXPECT_EQ(screen.cells[0].foreground, (std::array<uint8_t, 3>{0x55, 0x00, 0xFF}));
  EXPECT_EQ(screen.cells[0].background, (std::array<uint8_t, 3>{0x00, 0x00, 0xAA}));
}

TEST(ScreenText, TheRowScanRoundsToTheNearestRow) {
  for (uint8_t rowScan : {0, 7, 8, 15}) {
    pc::Machine machine;
    Put(machine, 80, 'x', 0x07);
    machine.Out16(pc::kCrtcIndexPort, uint16_t(rowScan << 8 | pc::kCrtcPresetRowScan));
    machine.AdvanceTo(2 * pc::kDotsPerFrame);
    const host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
    const int row = rowScan >= 8 ? 0 : 1;
    EXPECT_EQ(screen.cells[row * 80].character, 'x') << int(rowScan);
  }
}

TEST(ScreenText, BlinkingCellsLoseTheirForegroundInTheOffPhase) {
  pc::Machine machine;
  Put(machine, 0, 'A', 0x9F);
  pc::Frame frame = FrameOf(machine);
  frame.textBlinkOn = false;
  const host::TextScreen screen = host::ScreenOfFrame(frame);
  EXPECT_EQ(screen.cells[0].foreground, screen.cells[0].background);
}

TEST(ScreenText, TheCursorShowsWhereTheAdapterHasItUnlessItsShapeHidesIt) {
  pc::Machine machine;
  machine.SetCursorPosition(4, 10);
  host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.cursorColumn, 10);
  EXPECT_EQ(screen.cursorRow, 4);
  machine.SetCursorShape(0x20, 0);
  EXPECT_FALSE(host::ScreenOfFrame(FrameOf(machine)).cursorVisible);
}

TEST(ScreenText, AnUpdateSendsOnlyTheChangedCells) {
  pc::Machine machine;
  const host::TextScreen before = host::ScreenOfFrame(FrameOf(machine));
  Put(machine, 2 * 80 + 5, 0xDB, 0x0C);
  const host::TextScreen after = host::ScreenOfFrame(FrameOf(machine));
  const std::string update = host::ScreenUpdate(&before, after);
  EXPECT_NE(update.find("\x1b[3;6H"), std::string::npos);
  EXPECT_NE(update.find("\xe2\x96\x88"), std::string::npos);  // █
  EXPECT_LT(update.size(), 80u);
  EXPECT_GT(host::ScreenUpdate(nullptr, after).size(), 2000u);
}

TEST(ScreenText, TheScreenLeftBehindIsTrimmedAndEndsAtTheCursorRow) {
  pc::Machine machine;
  const std::string hello = "hello";
  for (size_t i = 0; i < hello.size(); ++i) Put(machine, int(i), uint8_t(hello[i]), 0x0F);
  machine.SetCursorPosition(3, 0);  // the prompt goes on row 4
  const std::string text = host::ScreenLeftBehind(host::ScreenOfFrame(FrameOf(machine)));
  EXPECT_NE(text.find("hello\x1b[0m\r\n"), std::string::npos);
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(text.find("hello "), std::string::npos);
}

TEST(ScreenText, TheColourDepthIsWhatTheEnvironmentSays) {
  using host::ColourDepth;
  struct Case {
    const char* colorterm;
    const char* term;
    ColourDepth depth;
  };
  for (const Case& c : std::vector<Case>{
           {"truecolor", "xterm-256color", ColourDepth::kTrueColour},
           {"24bit", "xterm", ColourDepth::kTrueColour},
           {nullptr, "xterm-256color", ColourDepth::k256Colours},
           {"", "tmux-256color", ColourDepth::k256Colours},
           {"yes", "screen-256color", ColourDepth::k256Colours},
           {nullptr, "xterm", ColourDepth::k16Colours},
           {nullptr, "linux", ColourDepth::k16Colours},
           {nullptr, nullptr, ColourDepth::k16Colours},
       }) {
    EXPECT_EQ(host::ColourDepthOf(c.colorterm, c.term), c.depth)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << (c.term ? c.term : "(unset)");
  }
}

// One cell in colour 14 on 1 and one in a colour between two of the 16, at each depth: the
// SGR forms that appear, and the nearest colours chosen. A half-way fade still shows as a step.
TEST(ScreenText, ColoursTakeTheFormOfTheTerminalsDepth) {
  using host::ColourDepth;
  pc::Machine machine;
  Put(machine, 0, 'a', 0x1E);
  Put(machine, 1, 'b', 0x05);
  machine.Out8(pc::kDacWriteIndexPort, 5);  // colour 5 halfway faded to black
  for (uint8_t level : {21, 0, 21}) machine.Out8(pc::kDacDataPort, level);
  host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  struct Case {
    ColourDepth depth;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  for (const Case& c : std::vector<Case>{
           {ColourDepth::kTrueColour,
            {"\x1b[38;2;255;255;85m", "\x1b[48;2;0;0;170m", "\x1b[38;2;85;0;85m"},
            {";5;"}},
           // 55h rounds to the cube's 5Fh, AAh to AFh.
           {ColourDepth::k256Colours,
            {"\x1b[38;5;227m", "\x1b[48;5;19m", "\x1b[38;5;53m"},
            {";2;"}},
           // Yellow is bright 3, blue 4; the faded magenta is nearest dark grey, bright 0.
           {ColourDepth::k16Colours, {"\x1b[93m", "\x1b[44m", "\x1b[90m"}, {";2;", ";5;"}},
       }) {
    const std::string update = host::ScreenUpdate(nullptr, screen, c.depth);
    const std::string left = host::ScreenLeftBehind(screen, c.depth);
    for (const std::string& form : c.present) {
      EXPECT_NE(update.find(form), std::string::npos) << int(c.depth) << " " << form.substr(1);
      EXPECT_NE(left.find(form), std::string::npos) << int(c.depth) << " " << form.substr(1);
    }
    for (const std::string& form : c.absent) {
      EXPECT_EQ(update.find(form), std::string::npos) << int(c.depth) << " " << form.substr(1);
    }
  }
  // Bright backgrounds take the aixterm forms.
  screen.cells[0].background = {0xFF, 0xFF, 0x55};
  EXPECT_NE(host::ScreenUpdate(nullptr, screen, ColourDepth::k16Colours).find("\x1b[103m"),
            std::string::npos);
}

}  // namespace
