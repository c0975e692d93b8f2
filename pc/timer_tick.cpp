/*
 * Counts BIOS ticks and runs the program's hook under the lock that guards its replacement.
 */
#include "pc/timer_tick.h"

#include "pc/scheduler.h"

namespace pc {

TimerTick::Handler TimerTick::Hook() {
  std::lock_guard lock(hookMutex_);
  return hook_;
}

bool TimerTick::HookInstalled() {
  std::lock_guard lock(hookMutex_);
  return static_cast<bool>(hook_);
}

void TimerTick::SetHook(Handler handler) {
  clock_.TraceEvent(handler ? "hook-install" : "hook-restore");
  std::lock_guard lock(hookMutex_);
  hook_ = std::move(handler);
}

void TimerTick::Run() {
  ++ticks_;
  // Held through the handler, so a SetHook on another thread returns only once a running handler
  // has finished.
  std::lock_guard lock(hookMutex_);
  if (!hook_) return;
  const bool wasInHandler = inHandler_;
  inHandler_ = true;
  hook_();
  inHandler_ = wasInHandler;
}

}  // namespace pc
