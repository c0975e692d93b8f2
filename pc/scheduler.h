#pragma once
// Emulated time: the machine's clock, moved on by the program's thread from one event to the
// next (retrace start, frame start, BIOS tick), each handed to the machine as it falls due.
#include <cstdint>
#include <string_view>

#include "pc/timing.h"
#include "pc/trace.h"

namespace pc {

// What falls due as the clock moves; the machine answers with the parts it composes.
class ClockEvents {
 public:
  virtual void AdvancedTo(Dots now) = 0;
  virtual void RetraceStart() = 0;
  virtual void FrameStart() = 0;
  virtual void TimerTickDue() = 0;

 protected:
  ~ClockEvents() = default;
};

class Scheduler {
 public:
  Scheduler(ClockEvents& events, Trace& trace) : events_(events), trace_(trace) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Program's thread.
  Dots Now() const { return now_; }
  uint64_t FrameNumber() const { return uint64_t(now_ / kDotsPerFrame); }
  void Advance(Dots dots);
  void AdvanceTo(Dots target);
  void AdvanceToNextFrame();

  // A front end whose sound thread drives the BIOS tick takes it off the clock before its sound
  // starts and gives it back after the sound stops; on the program's thread.
  void SetTickFromSoundThread(bool external);
  bool TickFromSoundThread() const { return externalTick_; }

  // Any thread: an event in the trace, stamped with the frame emulated time is in.
  void TraceEvent(std::string_view event, std::string_view values = {});

 private:
  ClockEvents& events_;
  Trace& trace_;
  Dots now_ = 0;
  Dots nextRetraceStart_ = kRetraceStartDots;
  Dots nextFrameStart_ = kDotsPerFrame;
  int64_t nextTick_ = 1;
  bool externalTick_ = false;
};

}  // namespace pc
