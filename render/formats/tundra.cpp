// TundraDraw: 18h "TUNDRA24", then glyphs written as on an 80-column screen, between commands:
// 01h and two big-endian 32-bit numbers move to a row and column; 02h, a glyph and a colour
// set the foreground and write the glyph, 04h does the same for the background, 06h for both
// (foreground first). A colour is 32 bits, 00RRGGBBh. Colours of its own stay as such only
// when one lies outside the 16 of the VGA; else the piece is drawn in those 16.
#include <algorithm>
#include <cstring>

#include "render/formats/readers.h"
#include "render/formats/text_canvas.h"

namespace host::formats {
namespace {

constexpr std::size_t kHeaderBytes = 9;
constexpr uint8_t kPosition = 0x01;
constexpr uint8_t kForeground = 0x02;
constexpr uint8_t kBackground = 0x04;
constexpr uint8_t kBoth = 0x06;

uint32_t Big32(Bytes art, std::size_t at) {
  return uint32_t(art[at]) << 24 | uint32_t(art[at + 1]) << 16 | uint32_t(art[at + 2]) << 8 |
         uint32_t(art[at + 3]);
}

pc::Rgb ColourAt(Bytes art, std::size_t at) {
  return {art[at + 1], art[at + 2], art[at + 3]};
}

bool Same(const pc::Rgb& a, const pc::Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The attribute nibble showing `colour`, or -1.
int NibbleOf(const pc::Rgb& colour, const pc::Colours& vga) {
  for (std::size_t c = 0; c < vga.size(); ++c) {
    if (Same(vga[c], colour)) return int(c);
  }
  return -1;
}

// Turns a true-colour picture into attributes when the VGA's colours show it exactly.
void FitToVga(CellPicture& picture, const pc::Colours& vga) {
  const std::size_t count = std::size_t(picture.rows) * std::size_t(picture.columns);
  std::vector<uint8_t> attributes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int fore = NibbleOf(picture.foreground[i], vga);
    const int back = NibbleOf(picture.background[i], vga);
    if (fore < 0 || back < 0) return;
    attributes[i] = uint8_t(back << 4 | fore);
  }
  for (std::size_t i = 0; i < count; ++i) picture.cells[i * 2 + 1] = attributes[i];
  picture.trueColour = false;
  picture.foreground.clear();
  picture.background.clear();
  picture.ice = true;  // backgrounds 8-15 are bright ones here
}

}  // namespace

bool ReadTundra(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error) {
  if (art.size() < kHeaderBytes || art[0] != 0x18 || std::memcmp(art.data() + 1, "TUNDRA24", 8)) {
    error = "not a TundraDraw file";
    return false;
  }
  picture.trueColour = true;
  TextCanvas canvas(picture);
  // Colours start black on black, as the editor's files expect.
  canvas.SetForeground({0, 0, 0});
  for (std::size_t at = kHeaderBytes; at < art.size();) {
    const uint8_t byte = art[at];
    if (byte == kPosition && at + 9 <= art.size()) {
      const uint32_t row = Big32(art, at + 1);
      const uint32_t column = Big32(art, at + 5);
      canvas.MoveTo(int(std::min<uint32_t>(column, uint32_t(kMaxRows))),
                    int(std::min<uint32_t>(row, uint32_t(kMaxRows))));
      at += 9;
      continue;
    }
    const std::size_t colours = byte == kBoth ? 2 : (byte == kForeground || byte == kBackground);
    if (colours > 0 && at + 2 + colours * 4 <= art.size()) {
      const uint8_t code = art[at + 1];
      if (byte != kBackground) canvas.SetForeground(ColourAt(art, at + 2));
      if (byte != kForeground) canvas.SetBackground(ColourAt(art, at + 2 + (colours - 1) * 4));
      canvas.Put(code);
      at += 2 + colours * 4;
      continue;
    }
    canvas.Put(byte);
    ++at;
  }
  if (picture.rows == 0) {
    error = "nothing to draw";
    return false;
  }
  FitToVga(picture, context.vga);
  return true;
}

}  // namespace host::formats
