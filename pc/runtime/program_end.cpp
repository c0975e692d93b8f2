/*
 * Ends a program by exception: Halt runs the exit handlers, last added first, then throws
 * ProgramHalt, which Run catches and turns into the exit code. A plain return from the program
 * takes the same path with code 0.
 */
#include "pc/runtime/program_end.h"

#include <cstdio>

#include "pc/machine.h"

namespace pc {

void Machine::AddExitHandler(ExitHandler handler) {
  exitHandlers_.push_back(std::move(handler));
}

void Machine::Halt(int code) {
  if (!halting_) {
    halting_ = true;
    while (!exitHandlers_.empty()) {
      // Taken off the list before it runs, so a handler that calls Halt is not run twice, and one
      // it adds runs next.
      ExitHandler handler = std::move(exitHandlers_.back());
      exitHandlers_.pop_back();
      try {
        handler();
      } catch (const ProgramHalt&) {
        // An exit handler cannot end the program a second time.
      }
    }
    TraceEvent("exit", std::to_string(code));
    exitCode_ = code;
    halted_ = true;
  }
  throw ProgramHalt{code};
}

int Machine::Run(const std::function<void(Machine&)>& program) {
  try {
    program(*this);
    Halt(0);
  } catch (const ProgramHalt& halt) {
    return halt.code;
  }
}

std::string RunTimeErrorLine(int code, uint16_t segment, uint16_t offset) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.", code, segment, offset);
  return line;
}

}  // namespace pc
