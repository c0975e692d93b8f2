/*
 * Keeps the text-mode VGA's registers and memory, and turns them into frames that can be drawn
 * without the adapter. Port writes change the live state; the two latch calls, retrace start and
 * then frame start, fix the scroll position, and CaptureFrame combines those latches with the live
 * memory, colours and font. Status bits are computed from the position in the frame alone. Frame's
 * own methods then work out cursor, blinking and colours from the copy.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

// CRTC CR00-CR18 after a mode 3 set.
constexpr std::array<uint8_t, kCrtcRegisterCount> kMode3Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace

VideoAdapter::VideoAdapter() {
  ResetToTextMode();
}

void VideoAdapter::ResetToTextMode() {
  for (int i = 0; i < kTextMemoryCells; ++i) {
    memory_[2 * i] = ' ';
    memory_[2 * i + 1] = 0x07;
  }
  crtc_ = kMode3Crtc;
  crtcIndex_ = 0;
  palette_ = kMode3Palette;
  modeControl_ = kMode3ModeControl.raw;
  attributeExpectsIndex_ = true;
  dac_ = kMode3Dac;
  dacWriteIndex_ = dacReadIndex_ = 0;
  dacWriteComponent_ = dacReadComponent_ = 0;
  pelMask_ = 0xFF;
  font_ = kBuiltinFont;
  latchedStart_ = 0;
  latchedRowScan_ = 0;
}

void VideoAdapter::SetCrtc(uint8_t index, uint8_t value) {
  if (index < kCrtcRegisterCount) crtc_[index] = value;
}

void VideoAdapter::SetCursorLocation(uint16_t cell) {
  crtc_[kCrtcCursorHigh] = uint8_t(cell >> 8);
  crtc_[kCrtcCursorLow] = uint8_t(cell);
}

void VideoAdapter::WriteAttribute(uint8_t value) {
  // One port takes index and data in turn. Data for indices above 10h is dropped, but the turn
  // still changes, so the next write is taken as an index.
  if (attributeExpectsIndex_) {
    attributeIndex_ = value & 0x1F;
  } else if (attributeIndex_ < 16) {
    palette_[attributeIndex_] = value & 0x3F;
  } else if (attributeIndex_ == 0x10) {
    modeControl_ = value;
  }
  attributeExpectsIndex_ = !attributeExpectsIndex_;
}

uint8_t VideoAdapter::ReadAttribute() const {
  return attributeIndex_ < 16 ? palette_[attributeIndex_] : modeControl_;
}

void VideoAdapter::WriteDacReadIndex(uint8_t value) {
  dacReadIndex_ = value;
  dacReadComponent_ = 0;
}

void VideoAdapter::WriteDacWriteIndex(uint8_t value) {
  dacWriteIndex_ = value;
  dacWriteComponent_ = 0;
}

void VideoAdapter::WriteDacData(uint8_t value) {
  // Three writes fill one register; the index advances after the third.
  dacPending_[dacWriteComponent_] = value & 0x3F;
  if (++dacWriteComponent_ == 3) {
    // The register changes only when all three components are in, so a partly written colour is
    // never shown. The 8-bit index wraps from 255 to 0.
    std::copy(dacPending_.begin(), dacPending_.end(), dac_.begin() + 3 * dacWriteIndex_);
    dacWriteComponent_ = 0;
    ++dacWriteIndex_;
  }
}

uint8_t VideoAdapter::ReadDacData() {
  const uint8_t level = dac_[3 * dacReadIndex_ + dacReadComponent_];
  if (++dacReadComponent_ == 3) {
    dacReadComponent_ = 0;
    ++dacReadIndex_;
  }
  return level;
}

uint8_t VideoAdapter::ReadInputStatus1(Dots inFrame) {
  // Programs read this port to be sure that their next attribute write is taken as an index.
  attributeExpectsIndex_ = true;
  return StatusAt(inFrame);
}

uint8_t VideoAdapter::StatusAt(Dots inFrame) {
  uint8_t status = 0;
  if (inFrame >= kRetraceStartDots && inFrame < kRetraceEndDots) status |= kStatusVerticalRetrace;
  const Dots line = inFrame / kDotsPerLine;
  const Dots dot = inFrame % kDotsPerLine;
  if (line >= kVisibleLines || dot >= kColumns * kDotsPerCharacter)
    status |= kStatusDisplayDisabled;
  return status;
}

Dots VideoAdapter::DotsToNextStatusChange(Dots inFrame) {
  const Dots line = inFrame / kDotsPerLine;
  const Dots dot = inFrame % kDotsPerLine;
  constexpr Dots kActiveDots = kColumns * kDotsPerCharacter;
  // On a visible line at dot 700 this gives 20, the way to the blanking; at dot 720 it gives 180,
  // the way to the next line.
  if (line < kVisibleLines) return dot < kActiveDots ? kActiveDots - dot : kDotsPerLine - dot;
  if (inFrame < kRetraceStartDots) return kRetraceStartDots - inFrame;
  if (inFrame < kRetraceEndDots) return kRetraceEndDots - inFrame;
  return kDotsPerFrame - inFrame;
}

void VideoAdapter::LatchAtRetraceStart() {
  const PresetRowScanRegister presetRowScan{crtc_[kCrtcPresetRowScan]};
  // Panning counts whole cells here: start 50h with panning 2 latches 52h.
  latchedStart_ = uint16_t(StartAddress() + presetRowScan.BytePanning());
}

void VideoAdapter::LatchAtFrameStart(uint64_t frameNumber) {
  // Taken later than the start address, so a row scan written during the retrace still joins the
  // start address latched as it began.
  latchedRowScan_ = PresetRowScanRegister{crtc_[kCrtcPresetRowScan]}.RowScan();
  latchedFrame_ = frameNumber;
}

void VideoAdapter::CaptureFrame(Frame& frame) const {
  frame.number = latchedFrame_;
  frame.startAddress = latchedStart_;
  frame.presetRowScan = latchedRowScan_;
  frame.cursorStart = crtc_[kCrtcCursorStart];
  frame.cursorEnd = crtc_[kCrtcCursorEnd];
  frame.cursorLocation = CursorLocation();
  frame.modeControl = modeControl_;
  // Frames 0-15 show the text, 16-31 hide it, and so on.
  frame.textBlinkOn = (latchedFrame_ / kTextBlinkFrames) % 2 == 0;
  frame.cursorBlinkOn = (latchedFrame_ / kCursorBlinkFrames) % 2 == 0;
  frame.palette = palette_;
  frame.dac = dac_;
  // The pel mask applies to every index; fold it in here so the frame stays self-contained.
  if (pelMask_ != 0xFF) {
    for (int i = 0; i < 16; ++i) frame.palette[i] = palette_[i] & pelMask_;
  }
  frame.font = font_;
  // The CRTC address wraps at the end of text memory, also in the middle of a row.
  for (int i = 0; i < Frame::kCopiedRows * kColumns; ++i) {
    // With a start of 7FF0h, the cell at i = 16 comes from cell 0.
    const int cell = (latchedStart_ + i) % kTextMemoryCells;
    frame.cells[2 * i] = memory_[2 * cell];
    frame.cells[2 * i + 1] = memory_[2 * cell + 1];
  }
}

bool Frame::CursorCell(int& column, int& row) const {
  // Adding the memory size handles a screen that wraps: start 32760 and cursor 10 give offset 18,
  // column 18 of row 0.
  const int offset =
      (int(cursorLocation) - int(startAddress) + kTextMemoryCells) % kTextMemoryCells;
  if (offset >= kCopiedRows * kColumns) return false;
  column = offset % kColumns;
  row = offset / kColumns;
  return true;
}

bool Frame::HasBlinkingCell() const {
  if (!BlinkMode()) return false;
  // Attributes are the odd bytes of the cells.
  for (size_t i = 1; i < cells.size(); i += 2) {
    if (TextAttribute{cells[i]}.Blink()) return true;
  }
  return false;
}

bool Frame::CursorShows(int& column, int& row) const {
  return CursorShape().Shows() && CursorCell(column, row);
}

bool Frame::CursorShows() const {
  int column = 0;
  int row = 0;
  return CursorShows(column, row);
}

// The frame number is left out, since it differs even when the picture doesn't. Blink phases come
// last, as they matter only when something visible blinks.
bool Frame::ShowsSameAs(const Frame& other) const {
  if (cells != other.cells || dac != other.dac || font != other.font || palette != other.palette ||
      startAddress != other.startAddress || presetRowScan != other.presetRowScan ||
      modeControl != other.modeControl || cursorStart != other.cursorStart ||
      cursorEnd != other.cursorEnd || cursorLocation != other.cursorLocation) {
    return false;
  }
  if (textBlinkOn != other.textBlinkOn && HasBlinkingCell()) return false;
  return cursorBlinkOn == other.cursorBlinkOn || !CursorShows();
}

void Frame::ColourRgb(uint8_t colour, uint8_t rgb[3]) const {
  // Colour 6 goes through palette entry 14h to DAC levels 2Ah, 15h, 0 and comes out as AAh, 55h,
  // 00h in mode 3.
  const uint8_t index = palette[colour & 0x0F];
  for (int c = 0; c < 3; ++c) rgb[c] = DacLevelTo8Bits(dac[3 * index + c]);
}

}  // namespace pc
