// The frame as terminal text: rows granular, colours from the DAC, blink, the cursor, only
// changed cells sent, colours in the depth the terminal has, and the screen left behind for
// the prompt.
#include "host/common/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"

namespace {

pc::Frame FrameOf(pc::Machine& machine) {
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  return frame;
}

void Put(pc::Machine& machine, int cell, uint8_t character, uint8_t attr) {
  machine.Bus().Video().Memory()[cell * 2] = character;
  machine.Bus().Video().Memory()[cell * 2 + 1] = attr;
}

TEST(ScreenText, CellsTakeTheirColoursFromTheDacThroughThePalette) {
  pc::Machine machine;
  Put(machine, 0, 0xB0, 0x19);
  machine.Bus().Out8(pc::kDacWriteIndexPort, 57);  // colour 9's register
  for (uint8_t level : {21, 0, 63}) machine.Bus().Out8(pc::kDacDataPort, level);
  const host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  EXPECT_EQ(screen.cells[0].character, 0xB0);
  EXPECT_EQ(screen.cells[0].foreground, (std::array<uint8_t, 3>{0x55, 0x00, 0xFF}));
  EXPECT_EQ(screen.cells[0].background, (std::array<uint8_t, 3>{0x00, 0x00, 0xAA}));
}

TEST(ScreenText, TheRowScanRoundsToTheNearestRow) {
  for (uint8_t rowScan : {0, 7, 8, 15}) {
    pc::Machine machine;
    Put(machine, 80, 'x', 0x07);
    machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(rowScan << 8 | pc::kCrtcPresetRowScan));
    machine.Clock().AdvanceTo(2 * pc::kDotsPerFrame);
    const host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
    const int row = rowScan >= 8 ? 0 : 1;
    EXPECT_EQ(screen.cells[row * 80].character, 'x') << int(rowScan);
  }
}

TEST(ScreenText, BlinkingCellsLoseTheirForegroundInTheOffPhase) {
  pc::Machine machine;
  // In 9Fh the top bit is blink, the background is 1 and the foreground 15, so the two colours
  // differ unless the phase hides the text.
  Put(machine, 0, 'A', 0x9F);
  pc::Frame frame = FrameOf(machine);
  // Sets the phase by hand, so the test does not depend on how many frames a blink lasts.
  frame.textBlinkOn = false;
  const host::TextScreen screen = host::ScreenOfFrame(frame);
  EXPECT_EQ(screen.cells[0].foreground, screen.cells[0].background);
}

TEST(ScreenText, TheCursorShowsWhereTheAdapterHasItUnlessItsShapeHidesIt) {
  pc::Machine machine;
  machine.BiosServices().SetCursorPosition(4, 10);
  host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.cursorColumn, 10);
  EXPECT_EQ(screen.cursorRow, 4);
  machine.BiosServices().SetCursorShape(0x20, 0);
  EXPECT_FALSE(host::ScreenOfFrame(FrameOf(machine)).cursorVisible);
}

TEST(ScreenText, AnUpdateSendsOnlyTheChangedCells) {
  pc::Machine machine;
  const host::TextScreen before = host::ScreenOfFrame(FrameOf(machine));
  // Row 2, column 5 counted from 0, which the terminal's cursor move calls 3;6. The character DBh
  // must arrive as the three UTF-8 bytes of the full block.
  Put(machine, 2 * 80 + 5, 0xDB, 0x0C);
  const host::TextScreen after = host::ScreenOfFrame(FrameOf(machine));
  const std::string update = host::ScreenUpdate(&before, after);
  EXPECT_NE(update.find("\x1b[3;6H"), std::string::npos);
  EXPECT_NE(update.find("\xe2\x96\x88"), std::string::npos);  // █
  // The bound leaves room for a move, colours and one glyph, but not for a redrawn page. Without
  // an older screen all 2000 cells are sent, at one byte or more each.
  EXPECT_LT(update.size(), 80u);
  EXPECT_GT(host::ScreenUpdate(nullptr, after).size(), 2000u);
}

TEST(ScreenText, TheScreenLeftBehindIsTrimmedAndEndsAtTheCursorRow) {
  pc::Machine machine;
  const std::string hello = "hello";
  for (size_t i = 0; i < hello.size(); ++i) Put(machine, int(i), uint8_t(hello[i]), 0x0F);
  machine.BiosServices().SetCursorPosition(3, 0);  // the prompt goes on row 4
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
  // The first variable decides only with the values truecolor and 24bit. Empty, unset or "yes", it
  // leaves the choice to the terminal's name, where 256color gives 256 colours and other names or
  // none give 16.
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

// The colours the SGR sequences of `text` set, each as its parameters: "38;2;255;255;85", "44".
std::vector<std::string> SgrColours(const std::string& text) {
  std::vector<std::string> colours;
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    const size_t end = text.find_first_of("ABCDEFGHJKSTfhlmrX", at + 2);
    if (end == std::string::npos || text[end] != 'm') continue;
    std::vector<std::string> parameters;
    std::stringstream list(text.substr(at + 2, end - at - 2));
    for (std::string parameter; std::getline(list, parameter, ';');)
      parameters.push_back(parameter);
    for (size_t i = 0; i < parameters.size(); ++i) {
      std::string colour = parameters[i];
      const size_t extra = (colour == "38" || colour == "48") && i + 1 < parameters.size()
                               ? (parameters[i + 1] == "2" ? 4 : 2)
                               : 0;
      for (size_t k = 1; k <= extra && i + k < parameters.size(); ++k)
        colour += ";" + parameters[i + k];
      i += extra;
      colours.push_back(colour);
    }
  }
  return colours;
}

bool SetsColour(const std::string& text, const std::string& colour) {
  const std::vector<std::string> colours = SgrColours(text);
  return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// One cell in colour 14 on 1 and one in a colour between two of the 16, at each depth: the
// SGR forms that appear, and the nearest colours chosen. A half-way fade still shows as a step.
TEST(ScreenText, ColoursTakeTheFormOfTheTerminalsDepth) {
  using host::ColourDepth;
  pc::Machine machine;
  Put(machine, 0, 'a', 0x1E);
  Put(machine, 1, 'b', 0x05);
  machine.Bus().Out8(pc::kDacWriteIndexPort, 5);  // colour 5 halfway faded to black
  for (uint8_t level : {21, 0, 21}) machine.Bus().Out8(pc::kDacDataPort, level);
  host::TextScreen screen = host::ScreenOfFrame(FrameOf(machine));
  struct Case {
    ColourDepth depth;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  for (const Case& c : std::vector<Case>{
           {ColourDepth::kTrueColour, {"38;2;255;255;85", "48;2;0;0;170", "38;2;85;0;85"}, {";5;"}},
           // 55h rounds to the cube's 5Fh, AAh to AFh.
           {ColourDepth::k256Colours, {"38;5;227", "48;5;19", "38;5;53"}, {";2;"}},
           // Yellow is bright 3, blue 4; the faded magenta is nearest dark grey, bright 0.
           {ColourDepth::k16Colours, {"93", "44", "90"}, {";2;", ";5;"}},
       }) {
    const std::string update = host::ScreenUpdate(nullptr, screen, c.depth);
    const std::string left = host::ScreenLeftBehind(screen, c.depth);
    for (const std::string& form : c.present) {
      EXPECT_TRUE(SetsColour(update, form)) << int(c.depth) << " " << form;
      EXPECT_TRUE(SetsColour(left, form)) << int(c.depth) << " " << form;
    }
    for (const std::string& form : c.absent) {
      EXPECT_EQ(update.find(form), std::string::npos) << int(c.depth) << " " << form.substr(1);
    }
  }
  // Bright backgrounds take the aixterm forms.
  screen.cells[0].background = {0xFF, 0xFF, 0x55};
  EXPECT_TRUE(SetsColour(host::ScreenUpdate(nullptr, screen, ColourDepth::k16Colours), "103"));
}

// A terminal of 80 x 25 that knows what ScreenUpdate sends: cursor moves (absolute, forward,
// carriage return and line feed), the scroll region, index and reverse index (clearing in the
// pen's background, as terminals do), SGR colours in 24 bits and UTF-8 glyphs. Its cells hold
// code points and the colours they were written in; a colour never set is unknown.
class MiniTerminal {
 public:
  using Colour = std::optional<std::array<uint8_t, 3>>;
  struct Cell {
    char32_t glyph = U'?';
    Colour foreground;
    Colour background;
  };

  void Apply(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\r') {
        column_ = 0;
        ++at;
        continue;
      }
      if (bytes[at] == '\n') {
        Index(1);
        ++at;
        continue;
      }
      if (bytes[at] == '\x1b' && bytes[at + 1] != '[') {
        if (bytes[at + 1] == 'D') Index(1);
        if (bytes[at + 1] == 'M') Index(-1);
        at += 2;
        continue;
      }
      if (bytes[at] == '\x1b') {
        size_t end = at + 2;
        while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        const std::string parameters = bytes.substr(at + 2, end - at - 2);
        int first = 0;
        int second = 0;
        std::sscanf(parameters.c_str(), "%d;%d", &first, &second);
        if (bytes[end] == 'H') {
          row_ = first - 1;
          column_ = second - 1;
        } else if (bytes[end] == 'C') {
          column_ += std::max(first, 1);
        } else if (bytes[end] == 'r') {
          top_ = parameters.empty() ? 0 : first - 1;
          bottom_ = parameters.empty() ? pc::kRows - 1 : second - 1;
          row_ = column_ = 0;
        } else if (bytes[end] == 'm') {
          Sgr(parameters);
        }
        at = end + 1;
        continue;
      }
      char32_t codePoint = 0;
      cp437::DecodeUtf8(bytes, at, codePoint);
      if (column_ < pc::kColumns) {
        cells_[size_t(row_ * pc::kColumns + column_)] = {codePoint, foreground_, background_};
      }
      ++column_;
    }
  }
  // What a row shows, as the code page 437 characters the screen has there.
  bool RowShows(int row, const host::TextScreen& screen, int screenRow) const {
    for (int column = 0; column < pc::kColumns; ++column) {
      const uint8_t character = screen.cells[size_t(screenRow * pc::kColumns + column)].character;
      const char32_t expected = character == 0 ? U' ' : cp437::Cp437ToUnicode(character);
      if (cells_[size_t(row * pc::kColumns + column)].glyph != expected) return false;
    }
    return true;
  }
  // Whether the row looks as the screen's does: the glyph, the foreground unless the glyph is a
  // blank, the background unless it is a full block.
  bool RowLooks(int row, const host::TextScreen& screen, int screenRow) const {
    if (!RowShows(row, screen, screenRow)) return false;
    for (int column = 0; column < pc::kColumns; ++column) {
      const host::TextCell& want = screen.cells[size_t(screenRow * pc::kColumns + column)];
      const Cell& cell = cells_[size_t(row * pc::kColumns + column)];
      if (cell.glyph != U' ' && cell.foreground != want.foreground) return false;
      if (cell.glyph != U'\u2588' && cell.background != want.background) return false;
    }
    return true;
  }

 private:
  void Sgr(const std::string& parameters) {
    std::vector<int> values;
    std::stringstream list(parameters);
    for (std::string value; std::getline(list, value, ';');) values.push_back(std::stoi(value));
    if (values.empty()) values.push_back(0);
    for (size_t i = 0; i < values.size(); ++i) {
      if ((values[i] == 38 || values[i] == 48) && i + 4 < values.size() && values[i + 1] == 2) {
        (values[i] == 38 ? foreground_ : background_) = std::array<uint8_t, 3>{
            uint8_t(values[i + 2]), uint8_t(values[i + 3]), uint8_t(values[i + 4])};
        i += 4;
      } else if (values[i] == 0) {
        foreground_.reset();
        background_.reset();
      } else if (values[i] == 49) {
        background_.reset();
      }
    }
  }
  void Index(int direction) {
    const Cell blank{U' ', foreground_, background_};
    if (direction > 0 && row_ == bottom_) {
      std::copy(cells_.begin() + (top_ + 1) * pc::kColumns,
                cells_.begin() + (bottom_ + 1) * pc::kColumns,
                cells_.begin() + top_ * pc::kColumns);
      std::fill_n(cells_.begin() + bottom_ * pc::kColumns, pc::kColumns, blank);
    } else if (direction < 0 && row_ == top_) {
      std::copy_backward(cells_.begin() + top_ * pc::kColumns,
                         cells_.begin() + bottom_ * pc::kColumns,
                         cells_.begin() + (bottom_ + 1) * pc::kColumns);
      std::fill_n(cells_.begin() + top_ * pc::kColumns, pc::kColumns, blank);
    } else {
      row_ += direction;
    }
  }
  std::array<Cell, pc::kColumns * pc::kRows> cells_{};
  Colour foreground_;
  Colour background_;
  int row_ = 0;
  int column_ = 0;
  int top_ = 0;
  int bottom_ = pc::kRows - 1;
};

// A page of distinct rows, as a picture shows them: "line NN" and a bar of its own length.
host::TextScreen PictureFrom(int firstLine) {
  pc::Machine machine;
  for (int row = 0; row < pc::kRows; ++row) {
    char text[24];
    // With a two-digit number the text fills columns 0 to 7, so the bar can start at column 8.
    std::snprintf(text, sizeof text, "line %02d ", firstLine + row);
    for (int column = 0; text[column] != 0; ++column) {
      Put(machine, row * 80 + column, uint8_t(text[column]), uint8_t(0x0F));
    }
    for (int column = 8; column < 8 + (firstLine + row) % 60; ++column) {
      Put(machine, row * 80 + column, 0xDB, uint8_t(0x01 + (firstLine + row) % 7));
    }
  }
  return host::ScreenOfFrame(FrameOf(machine));
}

TEST(ScreenText, APictureMovedByWholeRowsIsScrolledAndOnlyTheNewRowsAreDrawn) {
  struct Case {
    int shift;  // rows the picture moved up; down when negative
    int rows;   // rows the terminal shows
  };
  for (const Case& c : std::vector<Case>{{1, 25}, {3, 25}, {-1, 25}, {-4, 25}, {1, 24}, {-2, 24}}) {
    const host::TextScreen before = PictureFrom(20);
    const host::TextScreen after = PictureFrom(20 + c.shift);
    MiniTerminal terminal;
    terminal.Apply(host::ScreenUpdate(nullptr, before, host::ColourDepth::kTrueColour, c.rows));
    const std::string update =
        host::ScreenUpdate(&before, after, host::ColourDepth::kTrueColour, c.rows);
    terminal.Apply(update);
    for (int row = 0; row < c.rows; ++row) {
      EXPECT_TRUE(terminal.RowLooks(row, after, row)) << c.shift << " " << c.rows << " row " << row;
    }
    const std::string region = "\x1b[1;" + std::to_string(c.rows) + "r";
    EXPECT_NE(update.find(region), std::string::npos) << c.shift;
    EXPECT_NE(update.find(c.shift > 0 ? "\x1b"
                                        "D"
                                      : "\x1b"
                                        "M"),
              std::string::npos)
        << c.shift;
    // Only the rows that came in: far less than a full page.
    const size_t full =
        host::ScreenUpdate(nullptr, after, host::ColourDepth::kTrueColour, c.rows).size();
    EXPECT_LT(update.size(), full * size_t(std::abs(c.shift) + 1) / size_t(c.rows)) << c.shift;
  }
  // A change in place scrolls nothing.
  const host::TextScreen page = PictureFrom(5);
  host::TextScreen changed = page;
  changed.cells[3 * 80 + 40].character = 'x';
  EXPECT_EQ(host::ScreenUpdate(&page, changed).find("r"), std::string::npos);
}

// A picture whose colours do not all show: blanks in changing foregrounds, full blocks on
// changing backgrounds, and a row of half blocks whose two colours alternate cell by cell.
host::TextScreen PictureWithUnseenColours(int firstLine) {
  pc::Machine machine;
  for (int row = 0; row < pc::kRows; ++row) {
    const int line = firstLine + row;
    for (int column = 0; column < pc::kColumns; ++column) {
      const int cell = row * pc::kColumns + column;
      if (line % 3 == 0) {
        Put(machine, cell, column % 2 == 0 ? ' ' : 0, uint8_t(0x10 * (line % 8) + column % 16));
      } else if (line % 3 == 1) {
        Put(machine, cell, 0xDB, uint8_t(0x10 * (column % 8) + 1 + line % 15));
      } else {
        Put(machine, cell, 0xDF, column % 2 == 0 ? 0x1B : 0x39);
      }
    }
  }
  return host::ScreenOfFrame(FrameOf(machine));
}

// Only what can be seen is sent, and the terminal then looks as the screen does, cell for cell.
TEST(ScreenText, ColoursThatCannotBeSeenAreNotSentAndTheTerminalLooksTheSame) {
  const host::TextScreen before = PictureWithUnseenColours(0);
  // Nothing changed, or only colours that do not show: nothing at all is sent.
  EXPECT_EQ(host::ScreenUpdate(&before, before), "");
  host::TextScreen unseen = before;
  for (host::TextCell& cell : unseen.cells) {
    if (cell.character == ' ' || cell.character == 0) cell.foreground = {1, 2, 3};
    if (cell.character == 0xDB) cell.background = {4, 5, 6};
  }
  EXPECT_EQ(host::ScreenUpdate(&before, unseen), "");
  // The cursor moving alone sends only the move; showing it, the move and the show; hiding it,
  // the hide.
  host::TextScreen hidden = before;
  hidden.cursorVisible = false;
  host::TextScreen shown = before;
  shown.cursorVisible = true;
  host::TextScreen moved = shown;
  moved.cursorColumn = 4;
  moved.cursorRow = 2;
  EXPECT_EQ(host::ScreenUpdate(&shown, moved), "\x1b[3;5H");
  EXPECT_EQ(host::ScreenUpdate(&hidden, moved), "\x1b[3;5H\x1b[?25h");
  EXPECT_EQ(host::ScreenUpdate(&moved, hidden), "\x1b[?25l");

  for (int shift : {1, 2, -1}) {
    const host::TextScreen after = PictureWithUnseenColours(shift);
    MiniTerminal terminal;
    terminal.Apply(host::ScreenUpdate(nullptr, before));
    for (int row = 0; row < pc::kRows; ++row) EXPECT_TRUE(terminal.RowLooks(row, before, row));
    const std::string update = host::ScreenUpdate(&before, after);
    terminal.Apply(update);
    for (int row = 0; row < pc::kRows; ++row) {
      EXPECT_TRUE(terminal.RowLooks(row, after, row)) << shift << " row " << row;
    }
    // Each row that came in, every colour of every cell set: a cell's glyph and two SGRs.
    const size_t everyColour = size_t(std::abs(shift)) * pc::kColumns * (3 + 2 * 17);
    EXPECT_LT(update.size(), everyColour / 3) << shift;
  }
}

// At 24 rows: the part with the cursor, else the part that changed, stays in view.
TEST(ScreenText, ATerminalOf24RowsFollowsTheCursorOrTheChange) {
  host::TextScreen blank;
  host::TextScreen bottomChanged = blank;
  // Row 24 is the last of the 25. A view of 24 rows can start only at row 0 or row 1, so just the
  // first and last rows can ever be out of sight.
  bottomChanged.cells[24 * 80 + 3].character = 'z';
  host::TextScreen topChanged = blank;
  topChanged.cells[0 * 80 + 3].character = 'a';
  host::TextScreen bothChanged = bottomChanged;
  bothChanged.cells[0 * 80 + 3].character = 'a';
  host::TextScreen middleChanged = blank;
  middleChanged.cells[12 * 80].character = 'm';
  // The arguments are the older screen, the newer one, the row the view starts at now and the rows
  // the terminal has. A change in row 24 moves the start to 1, and one in row 0 moves it back.
  EXPECT_EQ(host::FollowedFirstRow(&blank, bottomChanged, 0, 24), 1);
  EXPECT_EQ(host::FollowedFirstRow(&blank, topChanged, 1, 24), 0);
  EXPECT_EQ(host::FollowedFirstRow(&blank, bothChanged, 1, 24), 1);    // too tall: stays
  EXPECT_EQ(host::FollowedFirstRow(&blank, middleChanged, 1, 24), 1);  // in view: stays
  EXPECT_EQ(host::FollowedFirstRow(nullptr, blank, 0, 24), 0);
  EXPECT_EQ(host::FollowedFirstRow(&blank, bottomChanged, 0, 25), 0);  // all rows fit
  // Here the change is in row 0 but the cursor is in row 24, and the cursor wins, so the view
  // starts at 1.
  host::TextScreen cursorAtBottom = topChanged;
  cursorAtBottom.cursorVisible = true;
  cursorAtBottom.cursorRow = 24;
  EXPECT_EQ(host::FollowedFirstRow(&blank, cursorAtBottom, 0, 24), 1);
  cursorAtBottom.cursorRow = 0;
  EXPECT_EQ(host::FollowedFirstRow(&blank, cursorAtBottom, 1, 24), 0);

  // Cutting off the first row moves the rest up by one, so the cell from row 24 is found in row
  // 23. The cursor moves along with its row, and a hidden one stays hidden.
  const host::TextScreen shown = host::RowsFrom(bottomChanged, 1);
  EXPECT_EQ(shown.cells[23 * 80 + 3].character, 'z');
  EXPECT_FALSE(shown.cursorVisible);
  cursorAtBottom.cursorRow = 24;
  EXPECT_EQ(host::RowsFrom(cursorAtBottom, 1).cursorRow, 23);
}

}  // namespace
