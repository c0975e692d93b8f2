#pragma once
// The BIOS timer tick (INT 08h) and the program's hook on it (INT 1Ch). The tick runs on the
// program's thread between instructions or, when a front end's sound thread drives it, there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pc {

class Scheduler;

class TimerTick {
 public:
  using Handler = std::function<void()>;

  explicit TimerTick(Scheduler& clock) : clock_(clock) {}
  TimerTick(const TimerTick&) = delete;
  TimerTick& operator=(const TimerTick&) = delete;

  // Any thread; the hook is kept under a lock the tick holds while the handler runs.
  Handler Hook();
  void SetHook(Handler handler);  // an empty handler gives the BIOS's back
  bool HookInstalled();
  uint64_t Count() const { return ticks_; }

  // One tick, on the thread that drives it: the BIOS count, then the hook.
  void Run();
  // The calling thread is running a tick handler: its port accesses take no emulated time.
  static bool InHandler() { return inHandler_; }

 private:
  Scheduler& clock_;
  std::atomic<uint64_t> ticks_{0};
  inline static thread_local bool inHandler_ = false;
  std::mutex hookMutex_;
  Handler hook_;
};

}  // namespace pc
