// The BIOS timer tick (INT 08h) and the program's hook on it (INT 1Ch).
#include "pc/machine.h"

namespace pc {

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
  const bool wasInInterrupt = inInterrupt_;
  inInterrupt_ = true;
  timerHook_();
  inInterrupt_ = wasInInterrupt;
}

}  // namespace pc
