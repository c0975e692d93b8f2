#pragma once
// The BIOS services the programs call: INT 16h (the keyboard buffer and Ctrl-Break) and
// INT 10h (video), with the state they keep.
#include <atomic>
#include <cstdint>

#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc {

class DeviceBus;
class Scheduler;

// The cursor shape mode 3 starts with: lines 6-7 of the 8-line shape the BIOS keeps.
constexpr uint16_t kMode3CursorShape = 0x0607;
// INT 10h AH=01h: a start line whose bits 6-5 are 01 asks for no cursor.
constexpr uint8_t kNoCursorRequestBits = 0x60;
constexpr uint8_t kNoCursorStartLine = 0x20;

class Bios {
 public:
  Bios(DeviceBus& bus, Scheduler& clock) : bus_(bus), clock_(clock) {}
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

  // Keyboard (INT 16h).
  // Front end's thread: keys in, and Ctrl-Break, acted on at the next key read or console
  // output.
  bool PushKey(Key key);
  void RequestBreak();
  // Any thread (the buffer has a lock of its own).
  Keyboard& Keys() { return keyboard_; }
  // Program's thread.
  bool KeyAvailable();  // AH=01h
  // Waits (moving emulated time on) until a key or a break comes; false on a break.
  bool WaitForKey(Key& key);
  bool BreakPending() const { return breakPending_; }
  void ClearBreak() { breakPending_ = false; }

  // Video (INT 10h), program's thread.
  void SetVideoMode(uint8_t mode);                  // 00h
  uint8_t VideoMode() const { return videoMode_; }  // 0Fh
  void SetCursorShape(uint8_t start, uint8_t end);  // 01h
  uint16_t CursorShape() const { return cursorShape_; }
  void SetCursorPosition(uint8_t row, uint8_t column);       // 02h
  void CursorPosition(uint8_t& row, uint8_t& column) const;  // 03h
  void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);  // 06h; 0 lines clears the window
  void Teletype(uint8_t ch);     // 0Eh
  void LoadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t bytesPerGlyph,
                    uint8_t block);  // 1100h
  uint8_t ScreenRows() const { return kRows; }

 private:
  DeviceBus& bus_;
  Scheduler& clock_;
  Keyboard keyboard_;
  std::atomic<bool> breakPending_{false};
  uint8_t videoMode_ = 3;
  uint16_t cursorShape_ = kMode3CursorShape;
  uint8_t cursorRow_ = 0;
  uint8_t cursorColumn_ = 0;
};

}  // namespace pc
