#include "pc/machine.h"

#include <algorithm>
#include <string>

namespace pc {
namespace {

// True while a timer tick runs on this thread: its port accesses take no emulated time.
thread_local bool tInInterrupt = false;

// The BIOS bell of teletype output: 896 Hz (divisor 533h) for a quarter of a second.
constexpr uint16_t kBellDivisor = 0x533;
constexpr int64_t kBellMs = 250;

// Cost of an INT 16h status call that finds no key.
constexpr Dots kKeyPollDots = MicrosecondsToDots(10);
// Unanswered key checks in a row that make a polling loop.
constexpr int kKeyPollsBeforeWait = 8;

std::string Decimal(int64_t v) {
  return std::to_string(v);
}

}  // namespace

Machine::Machine(DosOptions dosOptions) : dos_(std::make_unique<Dos>(std::move(dosOptions))) {}

Machine::~Machine() = default;

void Machine::TraceEvent(std::string_view event, std::string_view values) {
  if (!trace_.Enabled()) return;
  if (values.empty()) {
    trace_.Event(FrameNumber(), event);
  } else {
    trace_.Event(FrameNumber(), event, values);
  }
}

// ---------------------------------------------------------------------------------------------
// Ports

void Machine::BusCycle() {
  if (!tInInterrupt) Advance(kPortAccessDots);
}

void Machine::Out8(uint16_t port, uint8_t value) {
  if (tInInterrupt) {
    // A tick handler only talks to the sound card; on the sound thread it must not touch
    // the program thread's clock.
    if (port == kAdLibIndexPort || port == kAdLibDataPort) {
      TraceEvent("adlib", Trace::Hex2(port & 0xFF) + " " + Trace::Hex2(value));
      if (sound_ != nullptr) sound_->AdLibWrite(externalTick_ ? -1 : now_, port, value);
    }
    return;
  }
  BusCycle();
  pollStreak_ = 0;
  switch (port) {
    case kCrtcDataPort:
      TraceEvent("crtc", Trace::Hex2(video_.CrtcIndex()) + " " + Trace::Hex2(value));
      video_.WritePort(port, value);
      break;
    case kDacWriteIndexPort:
      TraceEvent("dac-index", Trace::Hex2(value));
      video_.WritePort(port, value);
      break;
    case kDacDataPort:
      TraceEvent("dac-data", Trace::Hex2(value));
      video_.WritePort(port, value);
      break;
    case kCrtcIndexPort:
    case kAttributePort:
    case kPelMaskPort:
    case kDacReadIndexPort:
      video_.WritePort(port, value);
      break;
    case kPitChannel2Port:
    case kPitControlPort:
    case kSpeakerGatePort:
      if (speaker_.WritePort(port, value)) {
        const uint32_t hz = speaker_.ToneHz();
        TraceEvent("tone", hz == 0 ? std::string("off") : Decimal(hz));
        if (sound_ != nullptr) sound_->SpeakerChanged(now_, speaker_);
      }
      break;
    case kAdLibIndexPort:
    case kAdLibDataPort:
      TraceEvent("adlib", Trace::Hex2(port & 0xFF) + " " + Trace::Hex2(value));
      if (sound_ != nullptr) sound_->AdLibWrite(now_, port, value);
      break;
    default:
      break;
  }
}

void Machine::Out16(uint16_t port, uint16_t value) {
  if (port == kCrtcIndexPort) {
    // One bus cycle: the index in the low byte, the register's value in the high byte.
    BusCycle();
    pollStreak_ = 0;
    const uint8_t index = uint8_t(value);
    const uint8_t data = uint8_t(value >> 8);
    TraceEvent("crtc", Trace::Hex2(index) + " " + Trace::Hex2(data));
    video_.WritePort(kCrtcIndexPort, index);
    video_.WritePort(kCrtcDataPort, data);
    return;
  }
  Out8(port, uint8_t(value));
  Out8(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t Machine::In8(uint16_t port) {
  BusCycle();
  switch (port) {
    case kInputStatus1Port: {
      uint8_t status = video_.ReadPort(port, now_ % kDotsPerFrame);
      // A loop that polls the status sees nothing new until the next change of its bits:
      // move emulated time straight there instead of spinning through the bus cycles.
      if (pollStreak_ > 0 && status == lastStatus_ && !tInInterrupt) {
        AdvanceTo(now_ + VideoAdapter::DotsToNextStatusChange(now_ % kDotsPerFrame));
        status = video_.ReadPort(port, now_ % kDotsPerFrame);
      }
      lastStatus_ = status;
      pollStreak_ = 1;
      return status;
    }
    case kSpeakerGatePort:
      pollStreak_ = 0;
      return speaker_.ReadPort(port);
    case kAdLibIndexPort:
    case kAdLibDataPort:
      pollStreak_ = 0;
      return sound_ != nullptr ? sound_->AdLibRead(now_, port) : 0xFF;
    default:
      pollStreak_ = 0;
      return video_.ReadPort(port, now_ % kDotsPerFrame);
  }
}

// ---------------------------------------------------------------------------------------------
// Time

void Machine::Advance(Dots dots) {
  AdvanceTo(now_ + dots);
}

void Machine::AdvanceToNextFrame() {
  AdvanceTo(nextFrameStart_);
}

void Machine::AdvanceTo(Dots target) {
  while (now_ < target) {
    Dots next = std::min({target, nextRetraceStart_, nextFrameStart_});
    const Dots tickAt = TimerTickDots(nextTick_);
    if (!externalTick_) next = std::min(next, tickAt);
    now_ = next;
    if (sound_ != nullptr) sound_->AdvancedTo(now_);
    if (now_ == nextRetraceStart_) {
      nextRetraceStart_ += kDotsPerFrame;
      OnRetraceStart();
    }
    if (now_ == nextFrameStart_) {
      nextFrameStart_ += kDotsPerFrame;
      OnFrameStart();
    }
    if (!externalTick_ && now_ == tickAt) {
      ++nextTick_;
      RunTimerTick();
    }
  }
}

void Machine::OnRetraceStart() {
  video_.LatchAtRetraceStart();
}

void Machine::OnFrameStart() {
  video_.LatchAtFrameStart(FrameNumber());
  if (host_ != nullptr) {
    host_->OnFrameStart(*this);
    host_->PaceTo(*this, now_);
  }
  if (terminateRequested_ && !halting_ && !tInInterrupt) {
    terminateRequested_ = false;
    Halt(kBreakExitCode);
  }
}

// ---------------------------------------------------------------------------------------------
// Timer tick

Machine::TickHandler Machine::TimerHook() {
  std::lock_guard lock(hookMutex_);
  return timerHook_;
}

bool Machine::TimerHookInstalled() {
  std::lock_guard lock(hookMutex_);
  return static_cast<bool>(timerHook_);
}

void Machine::SetTimerHook(TickHandler handler) {
  TraceEvent(handler ? "hook-install" : "hook-restore");
  std::lock_guard lock(hookMutex_);
  timerHook_ = std::move(handler);
}

void Machine::SetTickFromSoundThread(bool external) {
  if (!external && externalTick_) {
    // Taking the tick back: the next one is the first after now, not the ones missed.
    nextTick_ = 1;
    while (TimerTickDots(nextTick_) <= now_) ++nextTick_;
  }
  externalTick_ = external;
}

void Machine::RunTimerTick() {
  ++timerTicks_;
  std::lock_guard lock(hookMutex_);
  if (!timerHook_) return;
  const bool wasInInterrupt = tInInterrupt;
  tInInterrupt = true;
  timerHook_();
  tInInterrupt = wasInInterrupt;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool Machine::PushKey(Key key) {
  if (!keyboard_.Push(key)) return false;
  TraceEvent("key", Trace::Hex2(key.character) + " " + Trace::Hex2(key.scanCode));
  return true;
}

bool Machine::KeyAvailable() {
  if (keyboard_.HasKey()) {
    pollStreak_ = 0;
    return true;
  }
  // Keys arrive at frame starts: a program that keeps asking, with nothing else between,
  // waits for the next one.
  if (pollStreak_ <= -kKeyPollsBeforeWait) {
    AdvanceToNextFrame();
  } else {
    Advance(kKeyPollDots);
  }
  pollStreak_ = std::min(pollStreak_, 0) - 1;
  const bool available = keyboard_.HasKey();
  if (available) pollStreak_ = 0;
  return available;
}

bool Machine::WaitForKey(Key& key) {
  pollStreak_ = 0;
  while (true) {
    if (breakPending_) return false;
    if (keyboard_.Pop(key)) return true;
    AdvanceToNextFrame();
  }
}

void Machine::RequestBreak() {
  breakPending_ = true;
  TraceEvent("break");
}

// ---------------------------------------------------------------------------------------------
// BIOS video services

void Machine::SetVideoMode(uint8_t mode) {
  TraceEvent("mode", Trace::Hex2(mode));
  videoMode_ = mode & 0x7F;
  video_.ResetToTextMode();
  cursorShape_ = 0x0607;
  cursorRow_ = cursorColumn_ = 0;
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  TraceEvent("cursor-shape", Trace::Hex2(start) + " " + Trace::Hex2(end));
  cursorShape_ = uint16_t(start << 8 | end);
  // Cursor emulation rescales the CGA-style 8-line shapes to the 16-line cell.
  uint8_t first = start;
  uint8_t last = end;
  constexpr uint8_t kLastLine = kCellHeight - 1;
  if ((start & 0x60) == 0x20) {
    first = 0x1E | 0x20;
    last = 0x00;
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
  video_.SetCrtc(kCrtcCursorStart, first);
  video_.SetCrtc(kCrtcCursorEnd, last);
}

void Machine::SetCursorPosition(uint8_t row, uint8_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  video_.SetCursorLocation(uint16_t(row * kColumns + column));
}

void Machine::CursorPosition(uint8_t& row, uint8_t& column) const {
  row = cursorRow_;
  column = cursorColumn_;
}

void Machine::ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right) {
  right = std::min<uint8_t>(right, kColumns - 1);
  bottom = std::min<uint8_t>(bottom, kRows - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  uint8_t* memory = video_.Memory();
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

void Machine::Teletype(uint8_t ch) {
  uint8_t* memory = video_.Memory();
  switch (ch) {
    case 7:
      Out8(kPitControlPort, 0xB6);
      Out8(kPitChannel2Port, uint8_t(kBellDivisor));
      Out8(kPitChannel2Port, uint8_t(kBellDivisor >> 8));
      Out8(kSpeakerGatePort, uint8_t(speaker_.ReadPort(kSpeakerGatePort) | kSpeakerGateBits));
      Advance(MillisecondsToDots(kBellMs));
      Out8(kSpeakerGatePort, uint8_t(speaker_.ReadPort(kSpeakerGatePort) & ~kSpeakerGateBits));
      return;
    case 8:
      if (cursorColumn_ > 0) --cursorColumn_;
      break;
    case 13:
      cursorColumn_ = 0;
      break;
    case 10:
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

void Machine::LoadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t first,
                           uint8_t bytesPerGlyph, uint8_t block) {
  TraceEvent("font-load", Decimal(count) + " " + Decimal(first));
  if (block != 0 || glyphs == nullptr) return;  // mode 3 shows block 0 only
  auto& font = video_.Font();
  const int rows = std::min<int>(bytesPerGlyph, kCellHeight);
  for (int i = 0; i < count; ++i) {
    const int glyph = (first + i) % kGlyphCount;
    std::copy(glyphs + i * bytesPerGlyph, glyphs + i * bytesPerGlyph + rows,
              font.begin() + glyph * kCellHeight);
  }
}

// ---------------------------------------------------------------------------------------------
// Program end

void Machine::AddExitHandler(ExitHandler handler) {
  exitHandlers_.push_back(std::move(handler));
}

void Machine::Halt(int code) {
  if (!halting_) {
    halting_ = true;
    while (!exitHandlers_.empty()) {
      ExitHandler handler = std::move(exitHandlers_.back());
      exitHandlers_.pop_back();
      try {
        handler();
      } catch (const ProgramHalt&) {
        // An exit handler cannot end the program a second time.
      }
    }
    TraceEvent("exit", Decimal(code));
    exitCode_ = code;
    halted_ = true;
  }
  throw ProgramHalt{code};
}

int Machine::Run(const std::function<void(Machine&)>& program) {
  try {
    program(*this);
    Halt(0);
  } catch (const ProgramHalt& halt) {
    return halt.code;
  }
}

}  // namespace pc
