// Composing frames: 9-dot cells, the ninth column, blink, the cursor, start address and row
// scan; a few golden frames compared byte for byte.
#include "pc/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/common/png_writer.h"
#include "pc/machine.h"
#include "support/test_support.h"

namespace {

constexpr uint8_t kWhite = 0xFF;

// A frame with a test font: every glyph has dot 7 (the eighth, bit 0) and dot 0 set on
// every scan line, nothing else.
pc::Frame TestFrame() {
  // The registers, palette and DAC come from a machine fresh from its constructor, so the tests
  // start from its default colours. The frame outlives the machine, which ends with this function.
  pc::Machine machine;
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  for (int i = 0; i < pc::kFontBytes; ++i) frame.font[i] = 0x81;
  frame.cursorStart = 0x20;  // hidden unless a test shows it
  return frame;
}

// A cell is two bytes, the code and then the attribute. Nothing checks the range. Row pc::kRows,
// one below the last full row, is also used, by the RGBA test.
void SetCell(pc::Frame& frame, int column, int row, uint8_t code, uint8_t attr) {
  frame.cells[row * pc::kBytesPerRow + column * 2] = code;
  frame.cells[row * pc::kBytesPerRow + column * 2 + 1] = attr;
}

// Pixels are three bytes each, in rows from the top with no padding, so (x, y) starts at byte (y *
// kScreenWidth + x) * 3. At and Is do not check their coordinates.
struct Image {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(pc::kScreenBytes);
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * pc::kScreenWidth + x) * 3]; }
  bool Is(int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
    const uint8_t* p = At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};

Image Render(const pc::Frame& frame) {
  Image image;
  pc::RenderFrame(frame, image.rgb.data());
  return image;
}

// Cell n covers dots 9n to 9n + 8, so the ninth columns of the four cells are x = 8, 17, 26 and
// 35. The test font sets the eighth dot of each glyph, so only the code decides whether the ninth
// is lit. DFh and E0h lie on either side of the upper limit.
TEST(Renderer, TheNinthColumnRepeatsTheEighthOnlyForC0ToDF) {
  pc::Frame frame = TestFrame();
  SetCell(frame, 0, 0, 0xC4, 0x0F);
  SetCell(frame, 1, 0, 0xB3, 0x0F);
  SetCell(frame, 2, 0, 0xDF, 0x0F);
  SetCell(frame, 3, 0, 0xE0, 0x0F);
  const Image image = Render(frame);
  EXPECT_TRUE(image.Is(7, 0, kWhite, kWhite, kWhite));
  EXPECT_TRUE(image.Is(8, 0, kWhite, kWhite, kWhite));   // C4h: repeated
  EXPECT_TRUE(image.Is(17, 0, 0, 0, 0));                 // B3h: background
  EXPECT_TRUE(image.Is(26, 0, kWhite, kWhite, kWhite));  // DFh: repeated
  EXPECT_TRUE(image.Is(35, 0, 0, 0, 0));                 // E0h: background
  // With the line graphics bit clear, even C4h gets a background dot in its ninth column.
  frame.modeControl &= uint8_t(~pc::AttributeModeRegister::kLineGraphicsBit);
  EXPECT_TRUE(Render(frame).Is(8, 0, 0, 0, 0));
}

// The packed line is the line of numbers, renumbered and packed two a byte, for every mix of
// dots a cell, line graphics, blink and renumbering, over cells of every code and attribute.
TEST(Renderer, NibbleLinesPackTheLineOfNumbers) {
  std::vector<uint8_t> font(pc::kFontBytes);
  // With 16 bytes a glyph, i * 37 alone would move on by 592, or 80 modulo 256, from one glyph to
  // the next, and glyphs 16 apart would be equal. Adding i / 16, the glyph's number, makes the
  // step 81, which is odd, so all 256 glyphs start with different bytes.
  for (std::size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 37 + i / 16);
  std::array<uint8_t, pc::kBytesPerRow> cells{};
  for (int column = 0; column < pc::kColumns; ++column) {
    // The codes start below the line graphics range: columns 2 to 11 hold C2h to DDh, and column
    // 12 is past it at E0h.
    cells[std::size_t(column * 2)] = uint8_t(0xBC + column * 3);  // C0h-DFh among them
    cells[std::size_t(column * 2 + 1)] = uint8_t(column * 53 + 7);
  }
  std::array<uint8_t, 16> reversed{};
  // Reversing the numbers makes a line that was packed without renumbering differ from the
  // expected one.
  for (std::size_t n = 0; n < 16; ++n) reversed[n] = uint8_t(15 - n);
  const std::array<uint8_t, 16> same = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  struct Case {
    int dots;
    bool lineGraphics, blinkMode, blinkOn;
    const std::array<uint8_t, 16>* numbers;
  };
  const Case cases[] = {
      {9, true, true, true, &same},      {9, false, true, true, &same},
      {9, true, false, true, &reversed}, {9, true, true, false, &reversed},
      {8, true, true, true, &same},      {8, true, false, false, &reversed},
  };
  for (const Case& c : cases) {
    pc::TextLook look;
    look.font = font.data();
    look.lineGraphics = c.lineGraphics;
    look.blinkMode = c.blinkMode;
    look.blinkOn = c.blinkOn;
    look.dotsPerCell = c.dots;
    const int width = pc::kColumns * c.dots;
    for (int scan = 0; scan < pc::kCellHeight; ++scan) {
      // DrawCellLine gives one colour number a byte. The 8 bytes after the last dot take no part
      // in the comparison.
      std::vector<uint8_t> line(std::size_t(width) + 8);
      pc::DrawCellLine(cells.data(), scan, look, line.data());
      std::vector<uint8_t> expected(std::size_t(width) / 2);
      // The left dot of a pair goes into the high four bits: numbers 1 and 15 pack to 1Fh, or to
      // E0h when reversed. At 9 dots a cell some pairs span two cells, as x = 8 and 9 do in byte
      // 4. The width is even for both cell sizes, so no dot is left over.
      for (int x = 0; x < width; x += 2) {
        expected[std::size_t(x / 2)] = uint8_t((*c.numbers)[line[std::size_t(x)]] << 4 |
                                               (*c.numbers)[line[std::size_t(x) + 1]]);
      }
      std::vector<uint8_t> packed(expected.size());
      pc::DrawCellLineNibbles(cells.data(), scan, look, *c.numbers, packed.data());
      EXPECT_EQ(packed, expected) << c.dots << " dots, scan " << scan;
    }
  }
}

TEST(Mode3, TheSixteenTextColoursAreThePaletteThroughTheDac) {
  const std::array<std::array<uint8_t, 3>, 16> expected{{{0x00, 0x00, 0x00},
                                                         {0x00, 0x00, 0xAA},
                                                         {0x00, 0xAA, 0x00},
                                                         {0x00, 0xAA, 0xAA},
                                                         {0xAA, 0x00, 0x00},
                                                         {0xAA, 0x00, 0xAA},
                                                         {0xAA, 0x55, 0x00},
                                                         {0xAA, 0xAA, 0xAA},
                                                         {0x55, 0x55, 0x55},
                                                         {0x55, 0x55, 0xFF},
                                                         {0x55, 0xFF, 0x55},
                                                         {0x55, 0xFF, 0xFF},
                                                         {0xFF, 0x55, 0x55},
                                                         {0xFF, 0x55, 0xFF},
                                                         {0xFF, 0xFF, 0x55},
                                                         {0xFF, 0xFF, 0xFF}}};
  const pc::Frame frame = TestFrame();
  for (int colour = 0; colour < 16; ++colour) {
    // The constant table and the captured frame's own lookup must both give the expected colour,
    // so neither can change without the other.
    EXPECT_EQ(pc::kMode3TextColoursRgb[colour], expected[colour]) << colour;
    uint8_t rgb[3];
    frame.ColourRgb(uint8_t(colour), rgb);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), expected[colour]) << colour;
  }
}

TEST(AttributeModeRegister, ReadsBlinkAndLineGraphics) {
  struct Case {
    uint8_t raw;
    bool blink;
    bool lineGraphics;
  };
  // Bit 2 is line graphics and bit 3 is blink. F3h sets all the other bits, which must affect
  // neither answer.
  const Case cases[] = {{0x00, false, false},
                        {0x04, false, true},
                        {0x08, true, false},
                        {0x0C, true, true},
                        {0xF3, false, false}};
  for (const Case& c : cases) {
    const pc::AttributeModeRegister mode{c.raw};
    // The cast makes a failure print the register as a number, since a uint8_t would be streamed
    // as a character.
    EXPECT_EQ(mode.Blink(), c.blink) << int(c.raw);
    EXPECT_EQ(mode.LineGraphics(), c.lineGraphics) << int(c.raw);
  }
  EXPECT_TRUE(pc::kMode3ModeControl.Blink());
  EXPECT_TRUE(pc::kMode3ModeControl.LineGraphics());
}

TEST(Renderer, ColoursComeFromThePaletteAndTheDac) {
  pc::Frame frame = TestFrame();
  SetCell(frame, 0, 0, 'A', 0x16);  // brown on blue
  // A DAC entry is three components, red, green and blue, so this is the blue of entry 1. The full
  // 6-bit level 63 must come out as FFh in the background, in place of the default AAh.
  frame.dac[3 * 1 + 2] = 63;
  const Image image = Render(frame);
  EXPECT_TRUE(image.Is(0, 0, 0xAA, 0x55, 0x00));  // colour 6 through palette entry 14h
  EXPECT_TRUE(image.Is(1, 0, 0x00, 0x00, 0xFF));
}

TEST(Renderer, BlinkHidesTheForegroundInTheOffPhaseAndLimitsTheBackground) {
  pc::Frame frame = TestFrame();
  // CFh has the blink bit 7, background 4 and foreground 15. Dot 0 of the test glyph shows the
  // foreground and dot 1 the background, so in the off phase dot 0 must turn red as well.
  SetCell(frame, 0, 0, 'A', 0xCF);  // blinking white on red (bit 3 of the background dropped)
  frame.textBlinkOn = true;
  EXPECT_TRUE(Render(frame).Is(0, 0, kWhite, kWhite, kWhite));
  EXPECT_TRUE(Render(frame).Is(1, 0, 0xAA, 0, 0));
  frame.textBlinkOn = false;
  EXPECT_TRUE(Render(frame).Is(0, 0, 0xAA, 0, 0));
}

TEST(Renderer, TheCursorFillsItsLinesOfTheCellInTheForeground) {
  pc::Frame frame = TestFrame();
  SetCell(frame, 2, 1, ' ', 0x0E);
  frame.cursorStart = 0x0D;
  frame.cursorEnd = 0x0E;
  frame.cursorLocation = 82;
  frame.cursorBlinkOn = true;
  Image image = Render(frame);
  EXPECT_TRUE(image.Is(18 + 4, 16 + 13, 0xFF, 0xFF, 0x55));
  EXPECT_TRUE(image.Is(18 + 8, 16 + 14, 0xFF, 0xFF, 0x55));
  EXPECT_TRUE(image.Is(18 + 4, 16 + 15, 0, 0, 0));
  frame.cursorBlinkOn = false;
  EXPECT_TRUE(Render(frame).Is(18 + 4, 16 + 13, 0, 0, 0));
}

TEST(Renderer, StartAddressAndRowScanMoveThePicture) {
  pc::Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  memory[(3 * 80) * 2] = 0xDB;  // a full block at row 4, column 1
  memory[(3 * 80) * 2 + 1] = 0x0F;
  // A word written to the index port carries the register's index in its low byte and the value in
  // its high byte. The start address counts cells, not bytes: 160 is the third row of memory.
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t((2 * 80) << 8 | pc::kCrtcStartLow));
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(5 << 8 | pc::kCrtcPresetRowScan));
  // A VGA takes up a new start address at the vertical retrace, so whole frames go by before the
  // capture.
  machine.Clock().AdvanceTo(2 * pc::kDotsPerFrame);
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  const Image image = Render(frame);
  // Row 4 of the page is the second row on screen, moved up by 5 scan lines.
  EXPECT_FALSE(image.Is(0, 16 - 5 - 1, kWhite, kWhite, kWhite));
  EXPECT_TRUE(image.Is(0, 16 - 5, kWhite, kWhite, kWhite));
  EXPECT_TRUE(image.Is(0, 32 - 5 - 1, kWhite, kWhite, kWhite));
  EXPECT_FALSE(image.Is(0, 32 - 5, kWhite, kWhite, kWhite));
}

TEST(Renderer, TheStartAddressWrapsAtTheEndOfTextMemory) {
  pc::Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  memory[0] = 0xDB;
  memory[1] = 0x0F;
  // The first row on screen is the last in memory, so the second must come from cell 0. This
  // address needs more than one byte, hence the writes to both start registers.
  const uint16_t start = pc::kTextMemoryCells - 80;  // the last row of memory
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t((start >> 8) << 8 | pc::kCrtcStartHigh));
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t((start & 0xFF) << 8 | pc::kCrtcStartLow));
  machine.Clock().AdvanceTo(2 * pc::kDotsPerFrame);
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  EXPECT_TRUE(Render(frame).Is(0, 16, kWhite, kWhite, kWhite));  // cell 0 on the second row
}

// RGBA words (the web page's canvas) hold the RGB picture's pixels, opaque, for frames of every
// glyph and attribute, blinking in both phases, scrolled, with the cursor.
TEST(Renderer, RgbaWordsAreTheRgbPictureOpaque) {
  for (int variant = 0; variant < 3; ++variant) {
    pc::Frame frame = TestFrame();
    // One row more than the screen holds is filled, because variant 2 starts 7 scan lines down and
    // so shows the top 7 lines of that row.
    for (int cell = 0; cell < pc::kColumns * (pc::kRows + 1); ++cell) {
      SetCell(frame, cell % pc::kColumns, cell / pc::kColumns, uint8_t(cell * 7),
              uint8_t(cell * 13 + variant));
    }
    frame.textBlinkOn = variant != 1;
    frame.presetRowScan = variant == 2 ? 7 : 0;
    frame.cursorStart = 13;
    frame.cursorEnd = 15;
    const Image image = Render(frame);
    std::vector<uint32_t> rgba(pc::kScreenPixels);
    pc::RenderFrameRgba(frame, rgba.data());
    size_t differing = 0;
    for (size_t pixel = 0; pixel < rgba.size(); ++pixel) {
      uint8_t bytes[4];
      // Copying the word's bytes checks their order in memory, red, green, blue and alpha, which
      // is what a canvas reads, whatever the host's byte order.
      std::memcpy(bytes, &rgba[pixel], sizeof bytes);
      const uint8_t* rgb = &image.rgb[pixel * 3];
      if (bytes[0] != rgb[0] || bytes[1] != rgb[1] || bytes[2] != rgb[2] || bytes[3] != 0xFF) {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0u) << "variant " << variant;
  }
}

TEST(Frame, BlinkPhasesCountOnlyWhileSomethingBlinksOrTheCursorShows) {
  pc::Frame a = TestFrame();  // its cursor is hidden
  pc::Frame b = a;
  b.textBlinkOn = !a.textBlinkOn;
  b.cursorBlinkOn = !a.cursorBlinkOn;
  EXPECT_TRUE(a.ShowsSameAs(b));
  // Attribute bit 7 makes this cell blink in both frames. The cursors are still hidden, so the
  // text phase alone now tells the frames apart.
  SetCell(a, 5, 5, 'A', 0x8F);
  SetCell(b, 5, 5, 'A', 0x8F);
  EXPECT_FALSE(a.ShowsSameAs(b));
  pc::Frame c = TestFrame();
  c.cursorStart = 0x0D;
  c.cursorEnd = 0x0E;
  pc::Frame d = c;
  d.cursorBlinkOn = !c.cursorBlinkOn;
  EXPECT_FALSE(c.ShowsSameAs(d));
  // Starting again from c puts the cursor phases back in step, leaving the changed cell as the
  // only difference.
  d = c;
  d.cells[0] = 'Z';
  EXPECT_FALSE(c.ShowsSameAs(d));
}

// Golden frames: the machine's own built-in font and the default colours, compared byte for
// byte with the PNG files in tests/data/golden (written afresh with UPDATE_GOLDEN=1).
void CheckGolden(const pc::Frame& frame, const std::string& name) {
  const std::string path = std::string(SOURCE_DIR) + "/tests/data/golden/" + name + ".png";
  const Image image = Render(frame);
  // Any value of the variable counts, even an empty one. A rewritten file is still read back and
  // compared below, so the colour numbers and palette it was made from must give the same picture
  // as RenderFrame.
  if (std::getenv("UPDATE_GOLDEN") != nullptr) {
    std::vector<uint8_t> colours(pc::kScreenPixels);
    pc::RenderFrameColours(frame, colours.data());
    std::string error;
    ASSERT_TRUE(host::WritePng(path, colours.data(), pc::kScreenWidth, pc::kScreenHeight,
                               pc::FrameColours(frame), error))
        << error;
  }
  const std::vector<uint8_t> golden = testing_support::ReadPngRgb(path);
  ASSERT_EQ(golden.size(), image.rgb.size()) << path;
  // Comparing inside EXPECT_TRUE keeps a failure to one short message rather than a dump of the
  // pixel bytes.
  EXPECT_TRUE(golden == image.rgb) << name << " differs from " << path;
}

pc::Frame GoldenScene(uint64_t frameNumber, uint8_t rowScan) {
  pc::Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  // Thirty rows reach past the bottom of the screen, so a row scan of 7 brings in filled cells
  // there. Code and attribute both repeat after 256 cells, so code c comes with attribute 7c
  // modulo 256, and half of the attributes have the blink bit.
  for (int i = 0; i < 30 * 80; ++i) {
    memory[2 * i] = uint8_t(i);
    memory[2 * i + 1] = uint8_t(i * 7);
  }
  machine.BiosServices().SetCursorPosition(3, 5);
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(rowScan << 8 | pc::kCrtcPresetRowScan));
  machine.Clock().AdvanceTo(pc::Dots(frameNumber) * pc::kDotsPerFrame);
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  return frame;
}

TEST(RendererGolden, BlinkOnCursorOn) {
  CheckGolden(GoldenScene(2, 0), "blink_on");
}
// A VGA cursor changes phase every 8 frames and blinking text every 16. Frame 25 is 9 frames into
// the cursor's cycle of 16 and 25 into the text's cycle of 32, the second half of both, while
// frame 2 is in the first half of both.
TEST(RendererGolden, BlinkOffCursorOffRowScan7) {
  CheckGolden(GoldenScene(25, 7), "blink_off_rowscan7");
}

}  // namespace
