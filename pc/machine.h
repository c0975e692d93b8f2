#pragma once
// One virtual PC: the video adapter, the BIOS services, the keyboard buffer, the timer tick,
// the PC speaker, the sound card's ports and DOS. Time is emulated time; a front end plugs in
// through HostLink and sees nothing else of the machine's inner workings.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/timing.h"
#include "pc/trace.h"
#include "pc/video.h"

namespace pc {

class Machine;

// What a front end plugs into the machine. Every call comes on the program's thread.
class HostLink {
 public:
  virtual ~HostLink() = default;
  // At the top of every emulated frame, after the adapter latched what the frame shows.
  virtual void OnFrameStart(Machine&) {}
  // Real-time hosts sleep here until the host clock has caught up with emulated time.
  virtual void PaceTo(Machine&, Dots) {}
};

// The sound chips' side of the bus: the speaker's state changes and the AdLib card's ports.
class SoundPorts {
 public:
  virtual ~SoundPorts() = default;
  virtual void SpeakerChanged(Dots, const Speaker&) {}
  virtual void AdLibWrite(Dots, uint16_t, uint8_t) {}
  virtual uint8_t AdLibRead(Dots, uint16_t) { return 0xFF; }
  // Emulated time has reached this point (headless hosts render sound in step with it).
  virtual void AdvancedTo(Dots) {}
};

// Thrown by Halt to end the program's thread; caught where the thread starts.
struct ProgramHalt {
  int code;
};

constexpr uint16_t kAdLibIndexPort = 0x388;
constexpr uint16_t kAdLibDataPort = 0x389;
constexpr int kBreakExitCode = 255;
// The cursor shape mode 3 starts with: lines 6-7 of the 8-line shape the BIOS keeps.
constexpr uint16_t kMode3CursorShape = 0x0607;
// INT 10h AH=01h: a start line whose bits 6-5 are 01 asks for no cursor.
constexpr uint8_t kNoCursorRequestBits = 0x60;
constexpr uint8_t kNoCursorStartLine = 0x20;

class Machine {
 public:
  using TickHandler = std::function<void()>;
  using ExitHandler = std::function<void()>;

  explicit Machine(DosOptions dosOptions = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  VideoAdapter& Video() { return video_; }
  Keyboard& Keys() { return keyboard_; }
  Speaker& PcSpeaker() { return speaker_; }
  Dos& DosServices() { return *dos_; }
  Trace& EventTrace() { return trace_; }
  void SetHost(HostLink* host) { host_ = host; }
  void SetSoundPorts(SoundPorts* sound) { sound_ = sound; }

  // Port I/O (machine.cpp); each access costs bus time.
  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
  uint8_t In8(uint16_t port);

  // Emulated time (scheduler.cpp).
  Dots Now() const { return now_; }
  uint64_t FrameNumber() const { return uint64_t(now_ / kDotsPerFrame); }
  void Advance(Dots dots);
  void AdvanceTo(Dots target);
  void AdvanceToNextFrame();

  // The timer tick (INT 1Ch, timer_tick.cpp). The handler runs on the program's thread between
  // instructions, or, when a front end drives the tick from its sound thread, there.
  TickHandler TimerHook();
  void SetTimerHook(TickHandler handler);  // an empty handler gives the BIOS's back
  bool TimerHookInstalled();
  void SetTickFromSoundThread(bool external);
  void RunTimerTick();  // one tick: the BIOS count, then the hook
  uint64_t TimerTicks() const { return timerTicks_; }

  // Keyboard: hosts put keys in; INT 16h takes them out (bios.cpp).
  bool PushKey(Key key);
  bool KeyAvailable();  // INT 16h AH=01h
  // Waits (moving emulated time on) until a key or a break comes; false on a break.
  bool WaitForKey(Key& key);
  void RequestBreak();  // Ctrl-Break: acted on at the next key read or console output
  bool BreakPending() const { return breakPending_; }
  void ClearBreak() { breakPending_ = false; }
  // Ends the program at the next point emulated time moves or the next DOS call, as by
  // Ctrl-Break.
  void RequestTerminate() { terminateRequested_ = true; }

  // BIOS video services (INT 10h, bios.cpp).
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

  // Program end, the run-time library's (pc/runtime/program_end.cpp).
  void AddExitHandler(ExitHandler handler);  // run by Halt, the last added first
  [[noreturn]] void Halt(int code);
  // Runs a program to its end on the calling thread; the result is its exit code.
  int Run(const std::function<void(Machine&)>& program);
  int ExitCode() const { return exitCode_; }
  bool Halted() const { return halted_; }

  void TraceEvent(std::string_view event, std::string_view values = {});

 private:
  void CrossEventsUpTo(Dots target);
  void OnRetraceStart();
  void OnFrameStart();
  void EndIfTerminateRequested();
  void BusCycle();
  void SpeakerWritten(bool toneChanged);
  uint8_t PollInputStatus1();

  VideoAdapter video_;
  Keyboard keyboard_;
  Speaker speaker_;
  std::unique_ptr<Dos> dos_;
  Trace trace_;
  HostLink* host_ = nullptr;
  SoundPorts* sound_ = nullptr;

  Dots now_ = 0;
  Dots nextRetraceStart_ = kRetraceStartDots;
  Dots nextFrameStart_ = kDotsPerFrame;
  int64_t nextTick_ = 1;
  std::atomic<uint64_t> timerTicks_{0};
  bool externalTick_ = false;
  // Polls that found nothing new: >0 status reads, <0 key checks; 0 after anything else.
  int pollStreak_ = 0;
  uint8_t lastStatus_ = 0;

  // True while a timer tick runs on this thread: its port accesses take no emulated time.
  inline static thread_local bool inInterrupt_ = false;
  std::mutex hookMutex_;
  TickHandler timerHook_;

  std::atomic<bool> breakPending_{false};
  std::atomic<bool> terminateRequested_{false};

  uint8_t videoMode_ = 3;
  uint16_t cursorShape_ = kMode3CursorShape;
  uint8_t cursorRow_ = 0;
  uint8_t cursorColumn_ = 0;

  std::vector<ExitHandler> exitHandlers_;
  int exitCode_ = 0;
  bool halted_ = false;
  bool halting_ = false;
};

}  // namespace pc
