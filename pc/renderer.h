#pragma once
// Composes what a frame shows into 720 x 400 pixels, as the VGA draws 9-dot text: as colour
// numbers 0-15 (the attribute nibbles, before the palette and the DAC) or as RGB. The cell
// drawing works on any rows of cells, so whole pages can be drawn the same way.
#include <array>
#include <cstdint>

#include "pc/video.h"

namespace pc {

constexpr int kScreenWidth = kColumns * kDotsPerCharacter;  // 720
constexpr int kScreenHeight = kRows * kCellHeight;          // 400
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;
constexpr int kScreenBytes = kScreenPixels * 3;

struct Rgb {
  uint8_t r, g, b;
};
using Colours = std::array<Rgb, 16>;

// How cells become dots: the font, the attribute controller's line-graphics and blink modes,
// the blink phase, and 9 dots a cell as the VGA shows them or 8 (the ninth left out).
struct TextLook {
  const uint8_t* font = nullptr;  // kFontBytes, 16 bytes a glyph
  bool lineGraphics = true;
  bool blinkMode = true;  // attribute bit 7 blinks; without it, it brightens the background
  bool blinkOn = true;    // blinking cells show their foreground
  int dotsPerCell = kDotsPerCharacter;

  static TextLook Of(const Frame& frame);
};

// The colours of attribute nibbles 0-15 through the frame's palette and DAC.
Colours FrameColours(const Frame& frame);

// Scan line `scan` (0-15) of a row of 80 cells as colour numbers, dotsPerCell of them a cell.
void DrawCellLine(const uint8_t* cells, int scan, const TextLook& look, uint8_t* colours);

namespace detail {
// Each bit of a byte, the leftmost first, as a nibble of all ones or all zeros.
constexpr std::array<uint32_t, 256> BuildNibbleMasks() {
  std::array<uint32_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    uint32_t mask = 0;
    for (int dot = 0; dot < 8; ++dot) {
      if ((bits >> (7 - dot)) & 1) mask |= uint32_t(0xF) << (4 * (7 - dot));
    }
    masks[std::size_t(bits)] = mask;
  }
  return masks;
}
inline constexpr std::array<uint32_t, 256> kNibbleMasks = BuildNibbleMasks();
}  // namespace detail

// A glyph line's eight dots as eight nibbles, the leftmost the highest: `foreground` (0-15)
// where a dot is set, `background` elsewhere.
inline uint32_t DotNibbles(uint8_t dots, uint32_t foreground, uint32_t background) {
  constexpr uint32_t kEveryNibble = 0x11111111u;
  const uint32_t mask = detail::kNibbleMasks[dots];
  return (mask & (foreground * kEveryNibble)) | (~mask & (background * kEveryNibble));
}

// The same line packed two dots a byte, the left one in the high nibble, each colour number n
// as numbers[n] (0-15): the bytes of a 4-bit PNG line, made without the line of numbers.
// Needs an even number of dots a line, as 80 cells always give.
void DrawCellLineNibbles(const uint8_t* cells, int scan, const TextLook& look,
                         const std::array<uint8_t, 16>& numbers, uint8_t* packed);

// Writes kScreenPixels colour numbers (indices into FrameColours), row by row from the top
// left, cursor included.
void RenderFrameColours(const Frame& frame, uint8_t* colours);

// Writes kScreenBytes of RGB, row by row from the top left.
void RenderFrame(const Frame& frame, uint8_t* rgb);
// Writes kScreenPixels 32-bit words of RGBA (opaque), row by row from the top left: the bytes
// in memory are red, green, blue, alpha on a little-endian host.
void RenderFrameRgba(const Frame& frame, uint32_t* rgba);

}  // namespace pc
