/*
 * Runs a program on its own thread and hands its newest frame to another thread through one
 * mutex-guarded slot that each new frame overwrites. Pacing sleeps until a deadline counted from
 * the start time or, under the display lock, waits for a release. A program held by that lock
 * needs Unlock before it can be joined.
 */
#include "host/common/real_time.h"

#include "pc/runtime/program_end.h"

namespace host {

RealTimeHost::RealTimeHost(double frameSeconds) : frameSeconds_(frameSeconds) {}

RealTimeHost::~RealTimeHost() {
  if (thread_.joinable()) thread_.join();
}

void RealTimeHost::OnFrameStart(pc::Machine& machine) {
  std::lock_guard lock(mutex_);
  machine.Bus().Video().CaptureFrame(latest_);
  hasFrame_ = true;
  frameReady_.notify_all();
}

void RealTimeHost::ReleaseFrame() {
  std::lock_guard lock(mutex_);
  ++releasedFrames_;
  frameReleased_.notify_all();
}

void RealTimeHost::Unlock() {
  std::lock_guard lock(mutex_);
  locked_ = false;
  frameReleased_.notify_all();
}

void RealTimeHost::PaceTo(pc::Machine&, pc::Dots now) {
  if (locked_) {
    std::unique_lock lock(mutex_);
    frameReleased_.wait(lock, [&] { return releasedFrames_ > 0 || !locked_; });
    // Releases are counted, so one given before the wait is not lost.
    if (releasedFrames_ > 0) --releasedFrames_;
    return;
  }
  // With 1/70.087 s a frame, two frames are due about 28.5 ms after start_.
  const double frames = double(now) / double(pc::kDotsPerFrame);
  const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(frames * frameSeconds_));
  const auto current = Clock::now();
  if (due > current) {
    std::this_thread::sleep_until(due);
  } else if (current - due > std::chrono::milliseconds(250)) {
    // The host fell behind (a stall, a debugger): emulated time slows instead of racing.
    start_ += current - due;
  }
}

void RealTimeHost::Start(pc::Machine& machine, const ProgramInfo& program) {
  start_ = Clock::now();
  machine.SetHost(this);
  // Both references must stay valid until the thread is joined.
  thread_ = std::thread([this, &machine, &program] {
    exitCode_ = pc::RunProgram(machine, program.main);
    finished_ = true;
    // Wake takes the mutex after finished_ is set, so a waiter cannot miss it between its test and
    // its sleep.
    Wake();
  });
}

int RealTimeHost::Join() {
  if (thread_.joinable()) thread_.join();
  return exitCode_;
}

bool RealTimeHost::WaitFrame(uint64_t lastNumber, pc::Frame& frame,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  frameReady_.wait_for(lock, timeout,
                       [&] { return finished_ || (hasFrame_ && latest_.number != lastNumber); });
  // An unseen last frame is still delivered after the program ends.
  if (!hasFrame_ || latest_.number == lastNumber) return false;
  frame = latest_;
  return true;
}

void RealTimeHost::Wake() {
  std::lock_guard lock(mutex_);
  frameReady_.notify_all();
}

}  // namespace host
