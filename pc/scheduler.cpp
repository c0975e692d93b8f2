// Emulated time: moves the clock on to the next event (retrace start, frame start, timer
// tick) and runs what falls due there.
#include <algorithm>

#include "pc/machine.h"

namespace pc {

void Machine::Advance(Dots dots) {
  AdvanceTo(now_ + dots);
}

void Machine::AdvanceToNextFrame() {
  AdvanceTo(nextFrameStart_);
}

// Stops at each event up to the target, so handlers see now_ at their own moment; on a shared dot
// the order is retrace, frame start, tick.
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
      // Moved on first: OnFrameStart can leave by Halt's exception, and an exit handler that
      // advances time must not meet this frame start again.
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
  EndIfTerminateRequested();
}

void Machine::EndIfTerminateRequested() {
  // During an interrupt or a halt the request stays set and is looked at again on the next call.
  if (terminateRequested_ && !halting_ && !inInterrupt_) {
    terminateRequested_ = false;
    Halt(kBreakExitCode);
  }
}

}  // namespace pc
