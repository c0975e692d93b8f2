/*
 * Steps emulated time from one due event to the next, so that handlers run with the clock at the
 * moment their event falls due. Targets at or before the present do nothing.
 */
#include "pc/scheduler.h"

#include <algorithm>

#include "pc/pit.h"

namespace pc {

void Scheduler::Advance(Dots dots) {
  AdvanceTo(now_ + dots);
}

void Scheduler::AdvanceToNextFrame() {
  AdvanceTo(nextFrameStart_);
}

void Scheduler::AdvanceTo(Dots target) {
  while (now_ < target) {
    // Stopping at the nearest event keeps a long advance from skipping any: from 0 to 404100 dots
    // it halts at 370800 for the retrace.
    Dots next = std::min({target, nextRetraceStart_, nextFrameStart_});
    const Dots tickAt = TimerTickDots(nextTick_);
    if (!externalTick_) next = std::min(next, tickAt);
    now_ = next;
    events_.AdvancedTo(now_);
    if (now_ == nextRetraceStart_) {
      // The next due time moves on before the handler runs, so the same event cannot fire twice.
      nextRetraceStart_ += kDotsPerFrame;
      events_.RetraceStart();
    }
    if (now_ == nextFrameStart_) {
      nextFrameStart_ += kDotsPerFrame;
      events_.FrameStart();
    }
    if (!externalTick_ && now_ == tickAt) {
      ++nextTick_;
      events_.TimerTickDue();
    }
  }
}

void Scheduler::SetTickFromSoundThread(bool external) {
  if (!external && externalTick_) {
    // Taking the tick back: the next one is the first after now, not the ones missed.
    nextTick_ = 1;
    while (TimerTickDots(nextTick_) <= now_) ++nextTick_;
  }
  externalTick_ = external;
}

void Scheduler::TraceEvent(std::string_view event, std::string_view values) {
  if (!trace_.Enabled()) return;
  if (values.empty()) {
    trace_.Event(FrameNumber(), event);
  } else {
    trace_.Event(FrameNumber(), event, values);
  }
}

}  // namespace pc
