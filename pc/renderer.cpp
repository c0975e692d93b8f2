#include "pc/renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace pc {
namespace {

// Each bit of a byte, the leftmost first, as a byte of all ones or all zeros.
constexpr std::array<uint64_t, 256> BuildDotMasks() {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    uint64_t mask = 0;
    for (int dot = 0; dot < 8; ++dot) {
      // The leftmost dot goes to the lowest byte, which a little-endian host stores first: 80h
      // gives 00000000000000FFh, 01h gives FF00000000000000h.
      if ((bits >> (7 - dot)) & 1) mask |= uint64_t(0xFF) << (8 * dot);
    }
    masks[std::size_t(bits)] = mask;
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kDotMasks = BuildDotMasks();
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

void PutBig32(uint8_t* at, uint32_t value) {
  value = __builtin_bswap32(value);
  std::memcpy(at, &value, sizeof value);
}

CellColours ColoursIn(uint8_t attr, const TextLook& look) {
  return ColoursOfCell(TextAttribute{attr}, look.blinkMode, look.blinkOn);
}

// Codes C0h-DFh repeat their eighth dot in the ninth column when line graphics are on.
bool RepeatsEighthDot(uint8_t code, bool lineGraphics) {
  return lineGraphics && (code & 0xE0) == 0xC0;
}

}  // namespace

TextLook TextLook::Of(const Frame& frame) {
  TextLook look;
  look.font = frame.font.data();
  look.lineGraphics = frame.AttributeMode().LineGraphics();
  look.blinkMode = frame.BlinkMode();
  look.blinkOn = frame.textBlinkOn;
  return look;
}

Colours FrameColours(const Frame& frame) {
  Colours colours;
  for (int c = 0; c < 16; ++c) {
    uint8_t value[3];
    frame.ColourRgb(uint8_t(c), value);
    colours[std::size_t(c)] = {value[0], value[1], value[2]};
  }
  return colours;
}

void DrawCellLine(const uint8_t* cells, int scan, const TextLook& look, uint8_t* colours) {
  const uint8_t* glyphLine = look.font + scan;
  const bool nineDots = look.dotsPerCell == kDotsPerCharacter;
  uint8_t* out = colours;
  for (int column = 0; column < kColumns; ++column) {
    const uint8_t code = cells[column * 2];
    const CellColours cell = ColoursIn(cells[column * 2 + 1], look);
    const uint8_t foreground = cell.foreground;
    const uint8_t background = cell.background;
    // Code 41h at scan 3 reads font byte 65 * 16 + 3 = 1043.
    const uint8_t dots = glyphLine[code * kCellHeight];
    const uint64_t mask = kDotMasks[dots];
    // The product copies a colour into all eight bytes, 07h becoming 0707070707070707h; the mask
    // then takes foreground where a dot is set and background elsewhere.
    const uint64_t eight = (mask & (foreground * kEveryByte)) | (~mask & (background * kEveryByte));
    std::memcpy(out, &eight, sizeof eight);
    out += 8;
    if (nineDots) {
      *out++ =
          RepeatsEighthDot(code, look.lineGraphics) && (dots & 1) != 0 ? foreground : background;
    }
  }
}

void DrawCellLineNibbles(const uint8_t* cells, int scan, const TextLook& look,
                         const std::array<uint8_t, 16>& numbers, uint8_t* packed) {
  const uint8_t* glyphLine = look.font + scan;
  const std::array<uint8_t, 16> table = numbers;  // a copy: stores cannot alias it
  uint8_t* out = packed;
  // A cell's eight dots as eight nibbles, its ninth apart.
  const auto cellDots = [&](int column, uint32_t& eight, unsigned& ninth) {
    const uint8_t code = cells[column * 2];
    const CellColours cell = ColoursIn(cells[column * 2 + 1], look);
    const uint32_t foreground = table[cell.foreground & 0x0F] & 0x0Fu;
    const uint32_t background = table[cell.background & 0x0F] & 0x0Fu;
    const uint8_t dots = glyphLine[code * kCellHeight];
    eight = DotNibbles(dots, foreground, background);
    ninth = RepeatsEighthDot(code, look.lineGraphics) && (dots & 1) != 0 ? foreground : background;
  };
  if (look.dotsPerCell != kDotsPerCharacter) {
    for (int column = 0; column < kColumns; ++column, out += 4) {
      uint32_t eight;
      unsigned ninth;
      cellDots(column, eight, ninth);
      PutBig32(out, eight);
    }
    return;
  }
  // Two cells of nine dots fill nine bytes: the first cell's ninth dot shares a byte with the
  // second's first.
  for (int column = 0; column + 1 < kColumns; column += 2, out += 9) {
    uint32_t left, right;
    unsigned leftNinth, rightNinth;
    cellDots(column, left, leftNinth);
    cellDots(column + 1, right, rightNinth);
    PutBig32(out, left);
    out[4] = uint8_t(leftNinth << 4 | right >> 28);
    PutBig32(out + 5, right << 4 | rightNinth);
  }
}

namespace {

// Two dots of a glyph's line, the left one the higher bit, as the masks of two RGBA words, the
// left one the low word.
constexpr std::array<uint64_t, 4> kWordPairMasks = {0, 0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull,
                                                    ~0ull};
constexpr uint64_t kBothWords = 0x100000001ull;

// A cell line of nine dots as RGBA words, colour number n as words[n].
void DrawCellLineWords(const uint8_t* cells, int scan, const TextLook& look,
                       const std::array<uint32_t, 16>& words, uint32_t* out) {
  const uint8_t* glyphLine = look.font + scan;
  for (int column = 0; column < kColumns; ++column) {
    const uint8_t code = cells[column * 2];
    const CellColours cell = ColoursIn(cells[column * 2 + 1], look);
    const uint32_t foreground = words[cell.foreground & 0x0F];
    const uint32_t background = words[cell.background & 0x0F];
    const uint64_t foregrounds = foreground * kBothWords;
    const uint64_t backgrounds = background * kBothWords;
    const uint8_t dots = glyphLine[code * kCellHeight];
    for (int shift = 6; shift >= 0; shift -= 2, out += 2) {
      const uint64_t mask = kWordPairMasks[(dots >> shift) & 3];
      const uint64_t two = (mask & foregrounds) | (~mask & backgrounds);
      std::memcpy(out, &two, sizeof two);
    }
    *out++ = RepeatsEighthDot(code, look.lineGraphics) && (dots & 1) != 0 ? foreground : background;
  }
}

// The frame's scan lines one at a time, the cursor drawn over its cell.
class FrameLines {
 public:
  explicit FrameLines(const Frame& frame) : frame_(frame), look_(TextLook::Of(frame)) {
    // With the blink off, the call is skipped and the cell stays at -1, which Draw never uses
    // because cursorShown_ is false.
    cursorShown_ = frame.cursorBlinkOn && frame.CursorShows(cursorColumn_, cursorRow_);
    cursorFirst_ = frame.CursorShape().FirstLine();
    cursorLast_ = frame.CursorShape().LastLine();
  }

  // Screen line y as kScreenWidth colour numbers.
  void Draw(int y, uint8_t* colours) const {
    const Line line = At(y);
    DrawCellLine(line.cells, line.scan, look_, colours);
    if (line.cursor) {
      std::memset(colours + cursorColumn_ * kDotsPerCharacter, CursorColour(line),
                  kDotsPerCharacter);
    }
  }

  // Screen line y as kScreenWidth RGBA words, colour number n as words[n].
  void DrawWords(int y, const std::array<uint32_t, 16>& words, uint32_t* out) const {
    const Line line = At(y);
    DrawCellLineWords(line.cells, line.scan, look_, words, out);
    if (line.cursor) {
      std::fill_n(out + cursorColumn_ * kDotsPerCharacter, kDotsPerCharacter,
                  words[CursorColour(line) & 0x0F]);
    }
  }

 private:
  struct Line {
    const uint8_t* cells;
    int scan;
    bool cursor;  // the cursor shows on this line
  };

  Line At(int y) const {
    const int line = y + frame_.presetRowScan;
    const int row = line / kCellHeight;
    const int scan = line % kCellHeight;
    return {frame_.cells.data() + row * kBytesPerRow, scan,
            cursorShown_ && row == cursorRow_ && scan >= cursorFirst_ && scan <= cursorLast_};
  }

  // The cursor lights every dot of its cell's line in the cell's foreground.
  uint8_t CursorColour(const Line& line) const {
    return ColoursIn(line.cells[cursorColumn_ * 2 + 1], look_).foreground;
  }

  const Frame& frame_;
  TextLook look_;
  bool cursorShown_ = false;
  int cursorColumn_ = -1;
  int cursorRow_ = -1;
  int cursorFirst_ = 0;
  int cursorLast_ = 0;
};

}  // namespace

void RenderFrameColours(const Frame& frame, uint8_t* colours) {
  const FrameLines lines(frame);
  for (int y = 0; y < kScreenHeight; ++y) lines.Draw(y, colours + y * kScreenWidth);
}

void RenderFrame(const Frame& frame, uint8_t* rgb) {
  const Colours palette = FrameColours(frame);
  const FrameLines lines(frame);
  // One line's buffer serves the whole picture, since Draw overwrites all 720 bytes: 80 cells of
  // nine dots.
  std::array<uint8_t, kScreenWidth> line;
  uint8_t* out = rgb;
  for (int y = 0; y < kScreenHeight; ++y) {
    lines.Draw(y, line.data());
    for (uint8_t colour : line) {
      const Rgb& c = palette[colour];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out += 3;
    }
  }
}

void RenderFrameRgba(const Frame& frame, uint32_t* rgba) {
  const Colours palette = FrameColours(frame);
  std::array<uint32_t, std::tuple_size_v<Colours>> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    // Red in the lowest byte: RGBA in memory on a little-endian host.
    words[i] = uint32_t(palette[i].r) | uint32_t(palette[i].g) << 8 | uint32_t(palette[i].b) << 16 |
               0xFF000000u;
  }
  const FrameLines lines(frame);
  for (int y = 0; y < kScreenHeight; ++y) lines.DrawWords(y, words, rgba + y * kScreenWidth);
}

}  // namespace pc
