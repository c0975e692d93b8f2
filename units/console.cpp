/*
 * Draws text by storing characters and CurrentAttr straight into video memory, while the BIOS
 * keeps the cursor, so every write reads the position from it and stores the new one back.
 * WriteOne does the drawing, and LineFeed scrolls the window when the bottom row is full. The
 * public write calls and NextKey run CheckBreak first, which ends the program on a pending break.
 * ConsoleReadLine is built on NextKey and ConsoleWrite, so a break also ends line input.
 */
#include "units/console.h"

#include "pc/control_chars.h"
#include "pc/pit.h"
#include "pc/runtime/program_end.h"

namespace units {
namespace {

using control::kBackspace;
using control::kBell;
using control::kCarriageReturn;
using control::kEscape;
using control::kLineFeed;
constexpr uint8_t kCtrlA = control::Ctrl('A');
constexpr uint8_t kCtrlD = control::Ctrl('D');
constexpr uint8_t kCtrlF = control::Ctrl('F');
constexpr uint8_t kCtrlS = control::Ctrl('S');
constexpr uint32_t kToneMinimumHz = 18;

uint8_t RowOf(uint16_t corner) {
  return uint8_t(corner >> 8);
}
uint8_t ColumnOf(uint16_t corner) {
  return uint8_t(corner & 0xFF);
}

}  // namespace

Console::Console(pc::Machine& machine)
    : machine_(machine), bios_(machine.BiosServices()), bus_(machine.Bus()) {
  const uint8_t mode = bios_.VideoMode();
  if (mode != 7 && mode > 3) bios_.SetVideoMode(3);
  windowUpperLeft_ = 0x0000;
  // Row in the high byte, column in the low: 25 rows of 80 columns give 24 << 8 | 79 = 0x184F.
  windowLowerRight_ = uint16_t((bios_.ScreenRows() - 1) << 8 | (pc::kColumns - 1));
  uint8_t row = 0;
  uint8_t column = 0;
  bios_.CursorPosition(row, column);
  // The odd byte of a text cell is its attribute. Blink is dropped so that new text does not
  // inherit it.
  CurrentAttr = bus_.Video().Memory()[row * pc::kBytesPerRow + column * 2 + 1] &
                uint8_t(~pc::TextAttribute::kBlinkBit);
}

void Console::SetForeground(uint8_t colour) {
  // Colours 16-31 (any of bits 4-7) are the low four bits blinking.
  using pc::TextAttribute;
  // Colour 20 (0x14) becomes colour 4 with the blink bit set. A colour below 16 clears blink.
  const uint8_t blink =
      (colour & ~TextAttribute::kForegroundBits) != 0 ? TextAttribute::kBlinkBit : 0;
  CurrentAttr = uint8_t((CurrentAttr & TextAttribute::kBackgroundBits) |
                        (colour & TextAttribute::kForegroundBits) | blink);
}

void Console::SetBackground(uint8_t colour) {
  using pc::TextAttribute;
  // Foreground and blink stay as they are; only the background field is replaced.
  CurrentAttr =
      uint8_t((CurrentAttr & ~TextAttribute::kBackgroundBits) |
              ((colour & TextAttribute::kForegroundColourBits) << TextAttribute::kBackgroundShift));
}

void Console::HighIntensity() {
  CurrentAttr |= pc::TextAttribute::kIntensityBit;
}

void Console::LowIntensity() {
  CurrentAttr &= uint8_t(~pc::TextAttribute::kIntensityBit);
}

void Console::GotoCell(uint8_t column, uint8_t row) {
  // Zero or a cell beyond the window leaves the cursor where it was. In a full 80-column window,
  // column 80 gives x = 79 and is accepted, 81 is ignored.
  if (column == 0 || row == 0) return;
  const int x = ColumnOf(windowUpperLeft_) + column - 1;
  const int y = RowOf(windowUpperLeft_) + row - 1;
  if (x > ColumnOf(windowLowerRight_) || y > RowOf(windowLowerRight_)) return;
  bios_.SetCursorPosition(uint8_t(y), uint8_t(x));
}

uint8_t Console::CursorColumn() {
  uint8_t row = 0;
  uint8_t column = 0;
  bios_.CursorPosition(row, column);
  return uint8_t(column - ColumnOf(windowUpperLeft_) + 1);
}

uint8_t Console::CursorRow() {
  uint8_t row = 0;
  uint8_t column = 0;
  bios_.CursorPosition(row, column);
  return uint8_t(row - RowOf(windowUpperLeft_) + 1);
}

void Console::ClearScreen() {
  // A count of 0 makes the BIOS blank the whole window, filled with CurrentAttr.
  bios_.ScrollUp(0, CurrentAttr, RowOf(windowUpperLeft_), ColumnOf(windowUpperLeft_),
                 RowOf(windowLowerRight_), ColumnOf(windowLowerRight_));
  bios_.SetCursorPosition(RowOf(windowUpperLeft_), ColumnOf(windowUpperLeft_));
}

void Console::CheckBreak() {
  if (!bios_.BreakPending()) return;
  // Cleared before anything else, so that console calls made while the program ends do not find
  // the break again.
  bios_.ClearBreak();
  bios_.Keys().Clear();
  scanCodePending_ = false;
  // WriteOne, because ConsoleWrite would come back into CheckBreak.
  for (uint8_t ch : std::string_view("^C\r\n")) WriteOne(ch);
  pc::ProgramEnd::Of(machine_).Halt(pc::kBreakExitCode);
}

// Changes only the caller's row; WriteOne sets the cursor afterwards. On the bottom row the number
// stays and the window's contents move up instead.
void Console::LineFeed(uint8_t& row) {
  if (row < RowOf(windowLowerRight_)) {
    ++row;
    return;
  }
  bios_.ScrollUp(1, CurrentAttr, RowOf(windowUpperLeft_), ColumnOf(windowUpperLeft_),
                 RowOf(windowLowerRight_), ColumnOf(windowLowerRight_));
}

void Console::WriteOne(uint8_t ch) {
  uint8_t row = 0;
  uint8_t column = 0;
  bios_.CursorPosition(row, column);
  switch (ch) {
    case kBell:
      // The bell prints nothing, so it returns without touching the cursor.
      bios_.Teletype(kBell);
      return;
    case kBackspace:
      // Moves without erasing, and stops at the window's left edge rather than going up a row.
      if (column > ColumnOf(windowUpperLeft_)) --column;
      break;
    case kLineFeed:
      LineFeed(row);
      break;
    case kCarriageReturn:
      column = ColumnOf(windowUpperLeft_);
      break;
    default: {
      uint8_t* cell = bus_.Video().Memory() + row * pc::kBytesPerRow + column * 2;
      cell[0] = ch;
      cell[1] = CurrentAttr;
      // The wrap happens at once, not at the next character: writing the window's bottom right
      // cell already scrolls it.
      if (++column > ColumnOf(windowLowerRight_)) {
        column = ColumnOf(windowUpperLeft_);
        LineFeed(row);
      }
      break;
    }
  }
  bios_.SetCursorPosition(row, column);
}

void Console::ConsoleWrite(uint8_t ch) {
  CheckBreak();
  WriteOne(ch);
}

void Console::ConsoleWrite(std::string_view text) {
  CheckBreak();
  for (char ch : text) WriteOne(uint8_t(ch));
}

void Console::ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  // No second break check, so the line end directly follows its text.
  WriteOne(kCarriageReturn);
  WriteOne(kLineFeed);
}

std::string Console::ConsoleReadLine(size_t maxLength) {
  std::string line;
  auto eraseLast = [&] {
    line.pop_back();
    ConsoleWrite(std::string_view("\b \b"));
  };
  auto retype = [&](size_t count) {
    // The next character comes from the same position in the previous line. After "HELLO", typing
    // J and then Ctrl-F gives "JELLO"; Ctrl-D instead gives "JE".
    while (count-- > 0 && line.size() < previousLine_.size() && line.size() < kReadLineMax) {
      line += previousLine_[line.size()];
      ConsoleWrite(uint8_t(line.back()));
    }
  };
  while (true) {
    const uint8_t key = NextKey();
    if (key == 0) {
      NextKey();  // the scan code of an extended key, which line input ignores
      continue;
    }
    if (key == kCarriageReturn) {
      ConsoleWrite(std::string_view("\r\n"));
      break;
    }
    if (key == kBackspace || key == kCtrlS) {
      if (!line.empty()) eraseLast();
    } else if (key == kEscape || key == kCtrlA) {
      while (!line.empty()) eraseLast();
    } else if (key == kCtrlD) {
      retype(1);
    } else if (key == kCtrlF) {
      retype(kReadLineMax);
    } else if (key >= 0x20 && line.size() < kReadLineMax) {
      // Other control codes, and keys beyond the 126th character, are dropped without an echo.
      line += char(key);
      ConsoleWrite(key);
    }
  }
  // Kept before the cut to maxLength, so Ctrl-F can bring back more than the caller received. An
  // empty line empties it too.
  previousLine_ = line;
  if (line.size() > maxLength) line.resize(maxLength);
  return line;
}

bool Console::KeyWaiting() {
  // A pending break counts as a key, so polling loops reach the key read that acts on it.
  return scanCodePending_ || bios_.BreakPending() || bios_.KeyAvailable();
}

uint8_t Console::NextKey() {
  CheckBreak();
  // The second half of an extended key: Up gives 0, then 0x48. A caller that stops after the 0
  // would take the next result for the letter H.
  if (scanCodePending_) {
    scanCodePending_ = false;
    return pendingScanCode_;
  }
  pc::Key key;
  if (!bios_.WaitForKey(key)) CheckBreak();
  if (key.character == 0) {
    pendingScanCode_ = key.scanCode;
    scanCodePending_ = true;
  }
  return key.character;
}

void Console::WaitMs(uint16_t ms) {
  // Time passes on the machine's own clock, not by sleeping on the host.
  machine_.Clock().Advance(pc::MillisecondsToDots(ms));
}

void Console::ToneOn(uint16_t hz) {
  // The timer runs at 1193182 Hz: 18 Hz would need a divisor of 66287, over 65535, while 19 Hz
  // needs 62799. A tone already sounding is left alone.
  if (hz <= kToneMinimumHz) return;
  // Above 18 Hz the divisor fits the counter's 16 bits.
  pc::ProgramSpeakerTone(bus_, uint16_t(pc::PitDivisorFor(hz)));
  // The gate opens after the divisor is set, so the old pitch is not heard. Reading the port first
  // keeps its other bits.
  bus_.Out8(pc::kSpeakerGatePort, bus_.In8(pc::kSpeakerGatePort) | pc::kSpeakerGateBits);
}

void Console::ToneOff() {
  bus_.Out8(pc::kSpeakerGatePort, uint8_t(bus_.In8(pc::kSpeakerGatePort) & ~pc::kSpeakerGateBits));
}

void Console::RunTimeError(int code, uint16_t segment, uint16_t offset) {
  // WriteOne skips the break check; otherwise a pending break would end the program with its own
  // exit code instead of this one.
  for (char ch : pc::RunTimeErrorLine(code, segment, offset)) WriteOne(uint8_t(ch));
  WriteOne(kCarriageReturn);
  WriteOne(kLineFeed);
  pc::ProgramEnd::Of(machine_).Halt(code);
}

}  // namespace units
