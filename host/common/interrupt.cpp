/*
 * Turns three signals into one process-wide flag; the constructor saves the old actions and the
 * destructor restores them.
 */
#include "host/common/interrupt.h"

namespace host {
namespace {

std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) {
  gInterrupted = true;
}

}  // namespace

std::atomic<bool>& InterruptRequested() {
  return gInterrupted;
}

InterruptHandlers::InterruptHandlers() {
  struct sigaction action {};
  // The zeroed sa_flags leave out SA_RESTART, so a blocked system call may return with EINTR.
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &old_[i]);
}

InterruptHandlers::~InterruptHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

}  // namespace host
