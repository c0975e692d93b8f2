#pragma once
// The screen set-up unit: text mode 3 and the programs' own font.
#include "pc/machine.h"

namespace units {

// INT 10h AH=00h AL=03h: the adapter's defaults, its built-in font and a blank screen.
void SetTextMode(pc::Machine& machine);

// INT 10h AX=1100h with 16 bytes per glyph, block 0, glyphs 0-254 of ScreenFont: glyph 255
// keeps the shape the adapter already has.
void LoadScreenFont(pc::Machine& machine);

}  // namespace units
