#pragma once
// The text console both programs draw through: the current attribute, a window, output with
// wrap and scroll, line input, key reads, timed waits and speaker tones, over the BIOS and
// the adapter of the virtual PC.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace units {

class Console {
 public:
  static constexpr int kReadLineMax = 126;

  // The console's start step: text mode 3 unless the mode is 7 or 0-3, the whole screen as
  // the window, CurrentAttr from the cell under the cursor, Ctrl-Break taken over.
  explicit Console(pc::Machine& machine);

  pc::Machine& Machine() { return machine_; }

  uint8_t CurrentAttr = 0x07;

  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void HighIntensity();
  void LowIntensity();
  void GotoCell(uint8_t column, uint8_t row);  // 1-based within the window
  uint8_t CursorColumn();                      // 1-based within the window
  uint8_t CursorRow();
  void ClearScreen();

  void ConsoleWrite(uint8_t ch);
  void ConsoleWrite(std::string_view text);
  void ConsoleWriteLine(std::string_view text = {});
  // Reads a line of at most 126 characters; the variable receives its first maxLength.
  std::string ConsoleReadLine(size_t maxLength);

  bool KeyWaiting();
  uint8_t NextKey();  // an extended key gives 0, then its scan code
  void WaitMs(uint16_t ms);
  void ToneOn(uint16_t hz);
  void ToneOff();

  // "Runtime error N at XXXX:YYYY." on the console, then Halt(N). The location names the
  // place of the failed operation in the program.
  [[noreturn]] void RunTimeError(int code, uint16_t segment = 0, uint16_t offset = 0);

  uint16_t WindowUpperLeft() const { return windowUpperLeft_; }
  uint16_t WindowLowerRight() const { return windowLowerRight_; }

 private:
  void CheckBreak();
  void WriteOne(uint8_t ch);
  void LineFeed(uint8_t& row);

  pc::Machine& machine_;
  pc::Bios& bios_;
  pc::DeviceBus& bus_;
  uint16_t windowUpperLeft_ = 0x0000;  // row in the high byte, column in the low, 0-based
  uint16_t windowLowerRight_ = 0x184F;
  uint8_t pendingScanCode_ = 0;
  bool scanCodePending_ = false;
  std::string previousLine_;  // for Ctrl-D and Ctrl-F
};

}  // namespace units
