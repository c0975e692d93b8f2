#pragma once
// The art viewer: the loader, which feeds one file through the ANSI interpreter into the page,
// and the smooth scroller, which shows the page through the 25-row screen by moving the CRTC's
// start address and preset row scan one scan line at a time, in step with the retrace.
#include <cstdint>

#include "pc/machine.h"
#include "tessera/tessera.h"

namespace tessera {

constexpr uint16_t kRowLimit = 255;   // loading stops once the picture is this deep
constexpr int kScanLinesPerRow = 16;  // rows of the 8 x 16 font
constexpr int kScreenRows = 25;
constexpr int kVelocityMin = -128;  // Velocity is a signed 8-bit number
constexpr int kVelocityMax = 127;

// Every byte of the text page becomes 0: character 0 in black on black. The page is the whole
// 64 KiB the adapter has, deeper than the 32 KB window.
void ClearPage(pc::Machine& machine);

// Shows the page from scan line p: the start address is written before the retrace begins,
// the row scan during it, and the call returns just after the retrace has ended.
void SetScroll(pc::Machine& machine, uint16_t p);

// The loading half of ViewArt: SelectedFile through the interpreter, from the top of the page.
void LoadArt(Tessera& tessera);

// The scrolling half of ViewArt: the automatic pass, then the keys until Esc; returns with the
// display at position 0.
void ScrollArt(Tessera& tessera);

// Shows SelectedFile until the user leaves with Esc.
void ViewArt(Tessera& tessera);

}  // namespace tessera
