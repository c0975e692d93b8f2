#pragma once
// Program end as the run-time library gives it: the exit handlers, Halt, running a program to
// its end, and the line a run-time error leaves on the console. All on the program's thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

class ProgramEnd final : public ProgramEnding {
 public:
  using ExitHandler = std::function<void()>;

  // The machine's program end, set on it the first time it is asked for.
  static ProgramEnd& Of(Machine& machine);

  explicit ProgramEnd(Machine& machine) : machine_(machine) {}

  void AddExitHandler(ExitHandler handler);  // run by Halt, the last added first
  // Runs the exit handlers, once, and ends the program's thread with `code`.
  [[noreturn]] void Halt(int code) override;
  bool Ending() const override { return halting_; }
  int ExitCode() const { return exitCode_; }
  bool Halted() const { return halted_; }

 private:
  Machine& machine_;
  std::vector<ExitHandler> exitHandlers_;
  int exitCode_ = 0;
  bool halted_ = false;
  bool halting_ = false;
};

// Runs a program to its end on the calling thread; the result is its exit code.
int RunProgram(Machine& machine, const std::function<void(Machine&)>& program);

// "Runtime error N at XXXX:YYYY." for status N at the program's location segment:offset.
std::string RunTimeErrorLine(int code, uint16_t segment, uint16_t offset);

}  // namespace pc
