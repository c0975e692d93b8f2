/*
 * Turns the clock's events into calls on the devices and the host. A requested end is noticed at
 * each frame start and through the callback given to DOS. It leaves the program's thread by
 * exception.
 */
#include "pc/machine.h"

#include <string>

namespace pc {

Machine::Machine(DosOptions dosOptions)
    : clock_(*this, trace_),
      bus_(clock_),
      timer_(clock_),
      bios_(bus_, clock_),
      dos_(std::make_unique<Dos>(std::move(dosOptions))) {
  dos_->SetForcedEnd(&terminateRequested_, [this] { EndIfTerminateRequested(); });
}

Machine::~Machine() = default;

void Machine::AdvancedTo(Dots now) {
  if (bus_.Sound() != nullptr) bus_.Sound()->AdvancedTo(now);
}

void Machine::RetraceStart() {
  bus_.Video().LatchAtRetraceStart();
}

void Machine::FrameStart() {
  bus_.Video().LatchAtFrameStart(clock_.FrameNumber());
  if (host_ != nullptr) {
    host_->OnFrameStart(*this);
    host_->PaceTo(*this, clock_.Now());
  }
  EndIfTerminateRequested();
}

void Machine::TimerTickDue() {
  timer_.Run();
}

void Machine::EndIfTerminateRequested() {
  // Returning here keeps the request set, so a check after the tick handler can still act on it.
  if (!terminateRequested_ || TimerTick::InHandler()) return;
  if (ending_ != nullptr && ending_->Ending()) return;
  // Cleared first, because neither way out below returns.
  terminateRequested_ = false;
  if (ending_ != nullptr) ending_->Halt(kBreakExitCode);
  // No run-time library to end through: the bare end of the program's thread.
  clock_.TraceEvent("exit", std::to_string(kBreakExitCode));
  throw ProgramHalt{kBreakExitCode};
}

}  // namespace pc
