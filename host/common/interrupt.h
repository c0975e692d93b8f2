#pragma once
// Ctrl-C, SIGTERM and SIGHUP for the host's batch tools (--render, --site): while an
// InterruptHandlers lives, these signals only raise a flag that the workers check, so a run
// ends at its next step with nothing left half written, and the tool exits with status 130.
#include <array>
#include <atomic>
#include <csignal>

namespace host {

inline constexpr int kInterruptedStatus = 130;

// Raised by the signals while handlers are installed; never lowered.
std::atomic<bool>& InterruptRequested();

// The handlers while a command runs; the old ones come back at its end.
class InterruptHandlers {
 public:
  InterruptHandlers();
  ~InterruptHandlers();
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> old_{};
};

}  // namespace host
