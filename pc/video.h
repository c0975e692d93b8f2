#pragma once
// The VGA adapter in 80 x 25 colour text mode: text memory, CRT controller, attribute
// controller, DAC and font RAM, as the programs program them through their ports.
#include <array>
#include <cstdint>

#include "pc/timing.h"

namespace pc {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellHeight = 16;
constexpr int kBytesPerRow = kColumns * 2;
constexpr int kTextMemoryBytes = 64 * 1024;  // the page is deeper than the 32 KB window
constexpr int kTextMemoryCells = kTextMemoryBytes / 2;
constexpr int kGlyphCount = 256;
constexpr int kFontBytes = kGlyphCount * kCellHeight;
constexpr int kDacEntries = 256;

// Ports of the colour VGA.
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kCrtcDataPort = 0x3D5;
constexpr uint16_t kInputStatus1Port = 0x3DA;
constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kAttributeReadPort = 0x3C1;
constexpr uint16_t kPelMaskPort = 0x3C6;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

// CRTC register indices that the text mode uses.
enum CrtcRegister : uint8_t {
  kCrtcPresetRowScan = 0x08,  // bits 6-5 byte panning, bits 4-0 preset row scan
  kCrtcMaxScanLine = 0x09,    // bits 4-0 cell height - 1
  kCrtcCursorStart = 0x0A,    // bit 5 cursor off, bits 4-0 first cursor line
  kCrtcCursorEnd = 0x0B,      // bits 6-5 skew, bits 4-0 last cursor line (inclusive)
  kCrtcStartHigh = 0x0C,
  kCrtcStartLow = 0x0D,
  kCrtcCursorHigh = 0x0E,
  kCrtcCursorLow = 0x0F,
  kCrtcRegisterCount = 0x19,
};

// CRTC 08h, preset row scan: b6-5 byte panning | b4-0 the first scan line of the top row.
struct PresetRowScanRegister {
  uint8_t raw = 0;
  constexpr uint8_t BytePanning() const { return (raw >> 5) & 0x03; }
  constexpr uint8_t RowScan() const { return raw & 0x1F; }
};

// CRTC 0Ah, cursor start: b5 cursor off | b4-0 first line.
// CRTC 0Bh, cursor end:   b6-5 skew     | b4-0 last line (inclusive).
struct CursorShapeRegisters {
  static constexpr uint8_t kDisabledBit = 0x20;
  static constexpr uint8_t kLineBits = 0x1F;
  uint8_t start = 0;
  uint8_t end = 0;
  constexpr bool Disabled() const { return (start & kDisabledBit) != 0; }
  constexpr int FirstLine() const { return start & kLineBits; }
  constexpr int LastLine() const { return end & kLineBits; }
  // Enabled, and with at least one line: a first line below the last draws nothing.
  constexpr bool Shows() const { return !Disabled() && FirstLine() <= LastLine(); }
};

// The attribute byte of a text cell:
//   b7 blink (in blink mode) or background intensity | b6-4 background | b3-0 foreground
// where b3 of the foreground is its intensity.
struct TextAttribute {
  static constexpr uint8_t kForegroundBits = 0x0F;
  static constexpr uint8_t kForegroundColourBits = 0x07;
  static constexpr uint8_t kIntensityBit = 0x08;
  static constexpr uint8_t kBackgroundBits = 0x70;
  static constexpr uint8_t kBlinkBit = 0x80;
  static constexpr int kBackgroundShift = 4;
  uint8_t raw = 0x07;
  constexpr uint8_t Foreground() const { return raw & kForegroundBits; }
  constexpr uint8_t Background() const { return uint8_t(raw >> kBackgroundShift); }  // b7-4
  constexpr bool Blink() const { return (raw & kBlinkBit) != 0; }
};

// The two attribute nibbles (palette indices) a cell is drawn with.
struct CellColours {
  uint8_t foreground = 0;
  uint8_t background = 0;
};

// In blink mode bit 7 blinks instead of brightening the background: the background has eight
// colours, and a blinking cell shows only its background while the blink phase is off.
constexpr CellColours ColoursOfCell(TextAttribute attr, bool blinkMode, bool blinkPhaseOn) {
  CellColours colours{attr.Foreground(), attr.Background()};
  if (blinkMode) {
    colours.background &= TextAttribute::kForegroundColourBits;
    if (attr.Blink() && !blinkPhaseOn) colours.foreground = colours.background;
  }
  return colours;
}

// Input status 1 bits.
constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

// Attribute controller register 10h, mode control:
//   b3 blink: attribute bit 7 blinks instead of brightening the background
//   | b2 line graphics: codes C0h-DFh repeat their eighth dot in the ninth column
struct AttributeModeRegister {
  static constexpr uint8_t kLineGraphicsBit = 0x04;
  static constexpr uint8_t kBlinkBit = 0x08;
  uint8_t raw = 0;
  constexpr bool Blink() const { return (raw & kBlinkBit) != 0; }
  constexpr bool LineGraphics() const { return (raw & kLineGraphicsBit) != 0; }
};

// The attribute palette AR00-AR0F after a mode 3 set: brown on 14h, bright colours on 38h-3Fh.
constexpr std::array<uint8_t, 16> kMode3Palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr AttributeModeRegister kMode3ModeControl{AttributeModeRegister::kBlinkBit |
                                                  AttributeModeRegister::kLineGraphicsBit};

// The DAC after a mode 3 set: registers 0-63 hold the EGA's 64 colours, index bits r g b R G B
// weighing 15h and 2Ah in 6-bit levels; the others are black.
constexpr std::array<uint8_t, kDacEntries* 3> kMode3Dac = [] {
  std::array<uint8_t, kDacEntries * 3> dac{};
  const auto component = [](int index, int primaryBit, int secondaryBit) {
    return uint8_t(((index >> primaryBit) & 1) * 0x2A + ((index >> secondaryBit) & 1) * 0x15);
  };
  for (int i = 0; i < 64; ++i) {
    dac[3 * i + 0] = component(i, 2, 5);
    dac[3 * i + 1] = component(i, 1, 4);
    dac[3 * i + 2] = component(i, 0, 3);
  }
  return dac;
}();

// A 6-bit DAC level as 8 bits, its top bits repeated below: 2Ah is AAh, 3Fh is FFh.
constexpr uint8_t DacLevelTo8Bits(uint8_t level) {
  return uint8_t((level << 2) | (level >> 4));
}

// The 16 text colours of mode 3 as 8-bit RGB: its palette through its DAC.
constexpr std::array<std::array<uint8_t, 3>, 16> kMode3TextColoursRgb = [] {
  std::array<std::array<uint8_t, 3>, 16> colours{};
  for (int colour = 0; colour < 16; ++colour) {
    for (int c = 0; c < 3; ++c) {
      colours[colour][c] = DacLevelTo8Bits(kMode3Dac[3 * kMode3Palette[colour] + c]);
    }
  }
  return colours;
}();

// Blink rates in frames: attribute blink toggles every 16 frames, the cursor every 8.
constexpr int kTextBlinkFrames = 16;
constexpr int kCursorBlinkFrames = 8;

// Everything a frame shows, as the adapter latched it, with the visible rows of text memory
// copied out so the frame can be drawn on another thread.
struct Frame {
  static constexpr int kCopiedRows = kRows + 2;  // a preset row scan reaches into rows 26-27
  uint64_t number = 0;
  uint16_t startAddress = 0;  // in cells, byte panning included
  uint8_t presetRowScan = 0;
  uint8_t cursorStart = 0;  // CRTC 0Ah
  uint8_t cursorEnd = 0;    // CRTC 0Bh
  uint16_t cursorLocation = 0;
  uint8_t modeControl = 0;  // AR10
  bool textBlinkOn = true;  // attribute bit 7 cells show their foreground
  bool cursorBlinkOn = true;
  std::array<uint8_t, 16> palette{};
  std::array<uint8_t, kDacEntries * 3> dac{};
  std::array<uint8_t, kFontBytes> font{};
  std::array<uint8_t, kCopiedRows * kBytesPerRow> cells{};  // from the start address on

  // The cursor's cell on the screen (column, row from 0), or false when it is off screen.
  bool CursorCell(int& column, int& row) const;
  // True when the two frames draw the same pixels: the blink phases count only while a
  // blinking cell or the cursor is there to show them.
  bool ShowsSameAs(const Frame& other) const;
  bool HasBlinkingCell() const;
  CursorShapeRegisters CursorShape() const { return {cursorStart, cursorEnd}; }
  // The cursor's shape shows and its cell is on the screen (then given as by CursorCell).
  bool CursorShows(int& column, int& row) const;
  bool CursorShows() const;
  AttributeModeRegister AttributeMode() const { return {modeControl}; }
  bool BlinkMode() const { return AttributeMode().Blink(); }
  CellColours ColoursOf(uint8_t attr) const {
    return ColoursOfCell(TextAttribute{attr}, BlinkMode(), textBlinkOn);
  }
  // The colour of attribute nibble c as 8-bit RGB through the palette and the DAC.
  void ColourRgb(uint8_t colour, uint8_t rgb[3]) const;
};

class VideoAdapter {
 public:
  VideoAdapter();

  // Mode 3 as INT 10h AH=00h sets it: registers, DAC, built-in font, memory blanked.
  void ResetToTextMode();

  uint8_t* Memory() { return memory_.data(); }
  const uint8_t* Memory() const { return memory_.data(); }

  // The adapter's ports, as the machine's bus decodes them.
  void WriteCrtcIndex(uint8_t value) { crtcIndex_ = value; }         // 3D4h
  void WriteCrtcData(uint8_t value) { SetCrtc(crtcIndex_, value); }  // 3D5h
  void WriteAttribute(uint8_t value);                                // 3C0h: index, then data
  uint8_t ReadAttribute() const;                                     // 3C1h
  void WritePelMask(uint8_t value) { pelMask_ = value; }             // 3C6h
  uint8_t PelMask() const { return pelMask_; }
  void WriteDacReadIndex(uint8_t value);   // 3C7h
  void WriteDacWriteIndex(uint8_t value);  // 3C8h
  void WriteDacData(uint8_t value);        // 3C9h
  uint8_t ReadDacData();
  // 3DAh at a point in the frame; resets the attribute controller's index/data flip-flop.
  uint8_t ReadInputStatus1(Dots inFrame);

  uint8_t Crtc(uint8_t index) const { return index < kCrtcRegisterCount ? crtc_[index] : 0; }
  void SetCrtc(uint8_t index, uint8_t value);
  uint8_t CrtcIndex() const { return crtcIndex_; }
  uint16_t StartAddress() const {
    return uint16_t(crtc_[kCrtcStartHigh] << 8 | crtc_[kCrtcStartLow]);
  }
  uint16_t CursorLocation() const {
    return uint16_t(crtc_[kCrtcCursorHigh] << 8 | crtc_[kCrtcCursorLow]);
  }
  void SetCursorLocation(uint16_t cell);

  const std::array<uint8_t, 16>& Palette() const { return palette_; }
  AttributeModeRegister AttributeMode() const { return {modeControl_}; }
  const std::array<uint8_t, kDacEntries * 3>& Dac() const { return dac_; }
  uint8_t DacWriteIndex() const { return dacWriteIndex_; }
  std::array<uint8_t, kFontBytes>& Font() { return font_; }
  const std::array<uint8_t, kFontBytes>& Font() const { return font_; }

  // Frame latches: the start address when the retrace begins, the rest at the frame top.
  void LatchAtRetraceStart();
  void LatchAtFrameStart(uint64_t frameNumber);
  uint16_t LatchedStartAddress() const { return latchedStart_; }
  uint8_t LatchedRowScan() const { return latchedRowScan_; }

  // Fills a frame from the latches and the current memory, DAC and font.
  void CaptureFrame(Frame& frame) const;

  // Vertical retrace and display-disabled bits for a point in the frame.
  static uint8_t StatusAt(Dots inFrame);
  // Dots from inFrame to the next change of the status bits.
  static Dots DotsToNextStatusChange(Dots inFrame);

 private:
  std::array<uint8_t, kTextMemoryBytes> memory_{};
  std::array<uint8_t, kCrtcRegisterCount> crtc_{};
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 16> palette_{};
  uint8_t modeControl_ = 0;
  uint8_t attributeIndex_ = 0;
  bool attributeExpectsIndex_ = true;
  std::array<uint8_t, kDacEntries * 3> dac_{};
  uint8_t dacWriteIndex_ = 0;
  uint8_t dacReadIndex_ = 0;
  uint8_t dacWriteComponent_ = 0;
  uint8_t dacReadComponent_ = 0;
  std::array<uint8_t, 3> dacPending_{};
  uint8_t pelMask_ = 0xFF;
  std::array<uint8_t, kFontBytes> font_{};

  uint16_t latchedStart_ = 0;
  uint8_t latchedRowScan_ = 0;
  uint64_t latchedFrame_ = 0;
};

// The adapter's built-in 8 x 16 font in code page 437 order (generated at build time).
extern const std::array<uint8_t, kFontBytes> kBuiltinFont;

}  // namespace pc
