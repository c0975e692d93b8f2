#pragma once
// ScreenFont: the programs' own 8 x 16 text font in code page 437 order, 16 bytes per glyph
// (byte r is scan line r, bit 7 the leftmost dot). Compiled at build time by tools/glyphc
// from units/screen_font.txt, the source to edit.
#include <array>
#include <cstdint>

namespace units {

constexpr int kScreenFontBytes = 4096;

extern const std::array<uint8_t, kScreenFontBytes> ScreenFont;

}  // namespace units
