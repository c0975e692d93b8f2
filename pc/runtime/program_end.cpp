/*
 * Ends a program by exception: Halt runs the exit handlers, then throws ProgramHalt, which
 * RunProgram catches and returns as the exit code. A program that simply returns takes the same
 * path with code 0.
 */
#include "pc/runtime/program_end.h"

#include <cstdio>
#include <memory>

namespace pc {

ProgramEnd& ProgramEnd::Of(Machine& machine) {
  if (auto* end = dynamic_cast<ProgramEnd*>(machine.Ending())) return *end;
  auto end = std::make_unique<ProgramEnd>(machine);
  // Taken before the move below, which leaves `end` null.
  ProgramEnd& made = *end;
  machine.SetProgramEnding(std::move(end));
  return made;
}

void ProgramEnd::AddExitHandler(ExitHandler handler) {
  exitHandlers_.push_back(std::move(handler));
}

void ProgramEnd::Halt(int code) {
  // A handler that calls Halt skips this block and only throws, so the first code stands.
  if (!halting_) {
    halting_ = true;
    while (!exitHandlers_.empty()) {
      ExitHandler handler = std::move(exitHandlers_.back());
      // Removed before it runs, so a handler added meanwhile is not popped by mistake and runs
      // next.
      exitHandlers_.pop_back();
      try {
        handler();
      } catch (const ProgramHalt&) {
        // An exit handler cannot end the program a second time.
      }
    }
    machine_.Clock().TraceEvent("exit", std::to_string(code));
    exitCode_ = code;
    halted_ = true;
  }
  throw ProgramHalt{code};
}

int RunProgram(Machine& machine, const std::function<void(Machine&)>& program) {
  ProgramEnd& end = ProgramEnd::Of(machine);
  try {
    program(machine);
    end.Halt(0);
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
