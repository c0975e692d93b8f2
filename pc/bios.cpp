#include "pc/bios.h"

#include <algorithm>
#include <string>

#include "pc/bus.h"
#include "pc/control_chars.h"
#include "pc/pit.h"
#include "pc/scheduler.h"

namespace pc {
namespace {

// The BIOS bell of teletype output: 896 Hz (divisor 533h) for a quarter of a second.
constexpr uint16_t kBellDivisor = PitDivisorFor(896);
static_assert(kBellDivisor == 0x533);
constexpr int64_t kBellMs = 250;

// INT 10h AH=00h: bit 7 of the mode number keeps text memory as it is.
constexpr uint8_t kModeNumberBits = 0x7F;

// What the BIOS programs the CRTC with for "no cursor": the cursor off, an empty shape.
constexpr uint8_t kHiddenCursorStart = CursorShapeRegisters::kDisabledBit | 0x1E;
constexpr uint8_t kHiddenCursorEnd = 0x00;

// Cost of an INT 16h status call that finds no key.
constexpr Dots kKeyPollDots = MicrosecondsToDots(10);
// Unanswered key checks in a row that make a polling loop.
constexpr int kKeyPollsBeforeWait = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keyboard (INT 16h)

bool Bios::PushKey(Key key) {
  if (!keyboard_.Push(key)) return false;
  clock_.TraceEvent("key", Trace::Hex2(key.character) + " " + Trace::Hex2(key.scanCode));
  return true;
}

bool Bios::KeyAvailable() {
  if (keyboard_.HasKey()) {
    bus_.PollStreak() = 0;
    return true;
  }
  // Keys arrive at frame starts: a program that keeps asking, with nothing else between,
  // waits for the next one.
  if (bus_.PollStreak() <= -kKeyPollsBeforeWait) {
    clock_.AdvanceToNextFrame();
  } else {
    clock_.Advance(kKeyPollDots);
  }
  bus_.PollStreak() = std::min(bus_.PollStreak(), 0) - 1;
  const bool available = keyboard_.HasKey();
  if (available) bus_.PollStreak() = 0;
  return available;
}

bool Bios::WaitForKey(Key& key) {
  bus_.PollStreak() = 0;
  while (true) {
    if (breakPending_) return false;
    if (keyboard_.Pop(key)) return true;
    clock_.AdvanceToNextFrame();
  }
}

void Bios::RequestBreak() {
  breakPending_ = true;
  clock_.TraceEvent("break");
}

// ---------------------------------------------------------------------------------------------
// Video (INT 10h)

void Bios::SetVideoMode(uint8_t mode) {
  clock_.TraceEvent("mode", Trace::Hex2(mode));
  videoMode_ = mode & kModeNumberBits;
  bus_.Video().ResetToTextMode();
  cursorShape_ = kMode3CursorShape;
  cursorRow_ = cursorColumn_ = 0;
}

void Bios::SetCursorShape(uint8_t start, uint8_t end) {
  clock_.TraceEvent("cursor-shape", Trace::Hex2(start) + " " + Trace::Hex2(end));
  cursorShape_ = uint16_t(start << 8 | end);
  // Cursor emulation rescales the CGA-style 8-line shapes to the 16-line cell.
  uint8_t first = start;
  uint8_t last = end;
  constexpr uint8_t kLastLine = kCellHeight - 1;
  if ((start & kNoCursorRequestBits) == kNoCursorStartLine) {
    first = kHiddenCursorStart;
    last = kHiddenCursorEnd;
  } else if (last < first) {
    if (last != 0) {
      first = last;
      last = kLastLine;
    }
  } else if ((first | last) >= kLastLine || last != kLastLine - 1 || first != kLastLine) {
    if (last > 3) {
      if (first + 2 < last) {
        if (first > 2) first = (kLastLine + 1) / 2;
        last = kLastLine;
      } else {
        first = uint8_t(first - last + kLastLine);
        last = kLastLine;
        if (kLastLine > 0x0C) {
          --first;
          --last;
        }
      }
    }
  }
  bus_.Video().SetCrtc(kCrtcCursorStart, first);
  bus_.Video().SetCrtc(kCrtcCursorEnd, last);
}

void Bios::SetCursorPosition(uint8_t row, uint8_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  bus_.Video().SetCursorLocation(uint16_t(row * kColumns + column));
}

void Bios::CursorPosition(uint8_t& row, uint8_t& column) const {
  row = cursorRow_;
  column = cursorColumn_;
}

void Bios::ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  right = std::min<uint8_t>(right, kColumns - 1);
  bottom = std::min<uint8_t>(bottom, kRows - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  uint8_t* memory = bus_.Video().Memory();
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    for (int column = left; column <= right; ++column) {
      uint8_t* cell = memory + row * kBytesPerRow + column * 2;
      if (from <= bottom) {
        const uint8_t* source = memory + from * kBytesPerRow + column * 2;
        cell[0] = source[0];
        cell[1] = source[1];
      } else {
        cell[0] = ' ';
        cell[1] = attr;
      }
    }
  }
}

void Bios::Teletype(uint8_t ch) {
  uint8_t* memory = bus_.Video().Memory();
  switch (ch) {
    case control::kBell:
      ProgramSpeakerTone(bus_, kBellDivisor);
      bus_.Out8(kSpeakerGatePort, uint8_t(bus_.PcSpeaker().Gate() | kSpeakerGateBits));
      clock_.Advance(MillisecondsToDots(kBellMs));
      bus_.Out8(kSpeakerGatePort, uint8_t(bus_.PcSpeaker().Gate() & ~kSpeakerGateBits));
      return;
    case control::kBackspace:
      if (cursorColumn_ > 0) --cursorColumn_;
      break;
    case control::kCarriageReturn:
      cursorColumn_ = 0;
      break;
    case control::kLineFeed:
      ++cursorRow_;
      break;
    default:
      memory[cursorRow_ * kBytesPerRow + cursorColumn_ * 2] = ch;
      if (++cursorColumn_ == kColumns) {
        cursorColumn_ = 0;
        ++cursorRow_;
      }
      break;
  }
  if (cursorRow_ == kRows) {
    // The new line takes the attribute of the cell under the cursor.
    const uint8_t attr = memory[(kRows - 1) * kBytesPerRow + cursorColumn_ * 2 + 1];
    ScrollUp(1, attr, 0, 0, kRows - 1, kColumns - 1);
    cursorRow_ = kRows - 1;
  }
  SetCursorPosition(cursorRow_, cursorColumn_);
}

void Bios::LoadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t first,
                        uint8_t bytesPerGlyph, uint8_t block) {
  clock_.TraceEvent("font-load", std::to_string(count) + " " + std::to_string(first));
  if (block != 0 || glyphs == nullptr) return;  // mode 3 shows block 0 only
  auto& font = bus_.Video().Font();
  const int rows = std::min<int>(bytesPerGlyph, kCellHeight);
  for (int i = 0; i < count; ++i) {
    const int glyph = (first + i) % kGlyphCount;
    std::copy(glyphs + i * bytesPerGlyph, glyphs + i * bytesPerGlyph + rows,
              font.begin() + glyph * kCellHeight);
  }
}

}  // namespace pc
