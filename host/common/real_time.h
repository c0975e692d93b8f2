#pragma once
// What the window and the terminal share: the program on its own thread, emulated time paced
// to the host clock by sleeping, and the latest frame handed to the front end's thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "host/common/program.h"
#include "pc/machine.h"

namespace host {

class RealTimeHost : public pc::HostLink {
 public:
  // frameSeconds: host time one emulated frame takes (1/70.087 s, or the display's period).
  explicit RealTimeHost(double frameSeconds);
  ~RealTimeHost() override;

  void OnFrameStart(pc::Machine& machine) override;
  void PaceTo(pc::Machine& machine, pc::Dots now) override;

  // Starts the program on its own thread.
  void Start(pc::Machine& machine, const ProgramInfo& program);
  bool Finished() const { return finished_; }
  // Waits for the program's thread; the result is its exit code.
  int Join();

  // Locked to the display: each emulated frame waits at its start until the front end lets
  // it run with ReleaseFrame, once per refresh, so every frame is shown exactly once and a
  // host that cannot keep up slows emulated time instead of dropping frames.
  void LockToDisplay() { locked_ = true; }
  void ReleaseFrame();
  // Ends the lock for good (the program is being closed); waiting frames run on.
  void Unlock();

  // Waits up to `timeout` for a frame newer than `lastNumber`; true and the frame if one came.
  bool WaitFrame(uint64_t lastNumber, pc::Frame& frame, std::chrono::milliseconds timeout);
  // Wakes the front end's thread (after the program ended, for instance).
  void Wake();

 private:
  using Clock = std::chrono::steady_clock;
  double frameSeconds_;
  Clock::time_point start_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  int exitCode_ = 0;

  std::mutex mutex_;
  std::condition_variable frameReady_;
  pc::Frame latest_;
  bool hasFrame_ = false;

  // The display lock.
  std::atomic<bool> locked_{false};
  std::condition_variable frameReleased_;
  int releasedFrames_ = 0;
};

}  // namespace host
