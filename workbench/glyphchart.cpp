// The font workbench: shows the 256 glyphs of the adapter's font, then, on a key, those of
// the programs' own font after it is loaded; Esc ends it.
#include <cstdio>
#include <string>

#include "host/launcher/launcher.h"
#include "pc/control_chars.h"
#include "units/console.h"
#include "units/screen_setup.h"

namespace {

constexpr uint8_t kFrameColour = 8;
constexpr uint8_t kLabelColour = 3;
constexpr uint8_t kGlyphColour = 15;
constexpr uint8_t kTitleColour = 11;

char HexDigit(int v) {
  // The mask keeps the index within the 16 digits for any v.
  return "0123456789ABCDEF"[v & 0xF];
}

void DrawChart(units::Console& console, const char* title) {
  console.SetBackground(0);
  console.SetForeground(7);
  console.ClearScreen();
  console.GotoCell(1, 1);
  console.SetForeground(kTitleColour);
  console.ConsoleWrite(title);
  // Column 8 here is column 7 counted from 0, where the glyphs below start; each heading takes
  // three cells, as each glyph does.
  console.GotoCell(8, 3);
  console.SetForeground(kLabelColour);
  for (int column = 0; column < 16; ++column) {
    console.ConsoleWrite(uint8_t(HexDigit(column)));
    console.ConsoleWrite(uint8_t(' '));
    console.ConsoleWrite(uint8_t(' '));
  }
  // The glyphs go straight into text memory, so that the control codes show as glyphs.
  uint8_t* memory = console.Machine().Bus().Video().Memory();
  for (int row = 0; row < 16; ++row) {
    console.GotoCell(3, uint8_t(4 + row));
    console.SetForeground(kLabelColour);
    console.ConsoleWrite(uint8_t(HexDigit(row)));
    console.ConsoleWrite(uint8_t('x'));
    for (int column = 0; column < 16; ++column) {
      // Counted from 0, so 3 + row is the line GotoCell calls 4 + row. Row 1, column 2 gives 4 *
      // 80 + 7 + 6 = 333, and byte 666 receives code 0x12.
      const int cell = (3 + row) * pc::kColumns + 7 + column * 3;
      memory[cell * 2] = uint8_t(row * 16 + column);
      memory[cell * 2 + 1] = kGlyphColour;
      // Only the attribute of the cell to the right changes; its character stays the blank left by
      // ClearScreen.
      memory[(cell + 1) * 2 + 1] = kFrameColour;
    }
  }
  console.GotoCell(1, 22);
  console.SetForeground(kFrameColour);
  console.ConsoleWrite("Box pieces joined: ");
  console.SetForeground(7);
  console.ConsoleWrite(
      std::string("\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE"));
  console.GotoCell(1, 23);
  console.ConsoleWrite(std::string("\xC3\xC4\xC5\xC4\xB4 \xCC\xCD\xCE\xCD\xB9"));
  console.GotoCell(1, 24);
  console.ConsoleWrite(std::string("\xC0\xC4\xC1\xC4\xD9 \xC8\xCD\xCA\xCD\xBC"));
  console.GotoCell(1, 25);
  console.SetForeground(kFrameColour);
  // Must end before the last column: filling the bottom right cell would scroll the chart up a
  // line.
  console.ConsoleWrite("any key: next font   Esc: end");
}

uint8_t ReadKey(units::Console& console) {
  const uint8_t key = console.NextKey();
  // Takes the scan code of an extended key; left waiting, it would count as another key and switch
  // the font twice.
  if (key == 0) console.NextKey();
  return key;
}

void GlyphChart(pc::Machine& machine) {
  units::Console console(machine);
  machine.BiosServices().SetCursorShape(pc::kNoCursorStartLine, 0);
  bool ownFont = false;
  // Each pass redraws the whole chart, because the mode set on the way back to the built-in font
  // blanks the screen.
  while (true) {
    DrawChart(console,
              ownFont ? "ScreenFont, the programs' own font" : "The adapter's built-in font");
    if (ReadKey(console) == control::kEscape) break;
    ownFont = !ownFont;
    if (ownFont) {
      units::LoadScreenFont(machine);
    } else {
      units::SetTextMode(machine);
      // The mode set also brings the cursor back, so it is hidden again.
      machine.BiosServices().SetCursorShape(pc::kNoCursorStartLine, 0);
    }
  }
  // Leaves the built-in font, a visible cursor and a blank screen, whichever font was showing.
  units::SetTextMode(machine);
}

}  // namespace

int main(int argc, char** argv) {
  host::ProgramInfo program{"glyphchart", "2.0",
                            "Shows the glyphs of the adapter's font and of the programs' own font.",
                            "GLYPHS.EXE", GlyphChart};
  return host::RunLauncher(argc, argv, program);
}
