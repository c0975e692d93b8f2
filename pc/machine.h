#pragma once
// One virtual PC, the owner that composes its parts: the bus with its devices (video adapter,
// PC speaker, the sound card's ports), the clock, the BIOS services, the timer tick and DOS.
// Time is emulated time. Callers talk to the part they need; a front end plugs in through
// HostLink and SoundPorts and sees nothing else of the machine's inner workings.
//
// Threads: the program runs on one thread and drives everything, unless a part says otherwise.
// A front end's own thread may push keys and ask for a break (Bios) or the program's end
// (RequestTerminate); a sound thread may run the timer tick (TimerTick), whose handler writes
// only the sound card's ports (DeviceBus::Out8).
#include <atomic>
#include <cstdint>
#include <memory>

#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/dos/dos.h"
#include "pc/scheduler.h"
#include "pc/timer_tick.h"
#include "pc/timing.h"
#include "pc/trace.h"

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

// Thrown to end the program's thread; caught where the thread starts.
struct ProgramHalt {
  int code;
};

constexpr int kBreakExitCode = 255;

// How the program ends, as the run-time library (pc/runtime/program_end.h) gives it: the
// machine ends the program through it when a front end asks for the end. Program's thread.
class ProgramEnding {
 public:
  virtual ~ProgramEnding() = default;
  // The program is ending: its exit handlers are running.
  virtual bool Ending() const = 0;
  // Ends the program with `code` by throwing ProgramHalt.
  [[noreturn]] virtual void Halt(int code) = 0;
};

class Machine final : private ClockEvents {
 public:
  explicit Machine(DosOptions dosOptions = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The parts; each says which thread may call what.
  DeviceBus& Bus() { return bus_; }
  Scheduler& Clock() { return clock_; }
  const Scheduler& Clock() const { return clock_; }
  Bios& BiosServices() { return bios_; }
  TimerTick& Timer() { return timer_; }
  Dos& DosServices() { return *dos_; }
  Trace& EventTrace() { return trace_; }

  // Program's thread, before the program runs.
  void SetHost(HostLink* host) { host_ = host; }
  // Program's thread: the run-time library sets how the program ends, once.
  void SetProgramEnding(std::unique_ptr<ProgramEnding> ending) { ending_ = std::move(ending); }
  ProgramEnding* Ending() const { return ending_.get(); }

  // Any thread: ends the program at the next point emulated time moves or the next DOS call,
  // as by Ctrl-Break.
  void RequestTerminate() { terminateRequested_ = true; }

 private:
  void AdvancedTo(Dots now) override;
  void RetraceStart() override;
  void FrameStart() override;
  void TimerTickDue() override;
  void EndIfTerminateRequested();

  Trace trace_;
  Scheduler clock_;
  DeviceBus bus_;
  TimerTick timer_;
  Bios bios_;
  std::unique_ptr<Dos> dos_;
  HostLink* host_ = nullptr;
  std::unique_ptr<ProgramEnding> ending_;
  std::atomic<bool> terminateRequested_{false};
};

}  // namespace pc
