#pragma once
// Program end as the run-time library gives it: Machine::AddExitHandler and Machine::Halt
// (defined in program_end.cpp), and the line a run-time error leaves on the console.
#include <cstdint>
#include <string>

namespace pc {

// "Runtime error N at XXXX:YYYY." for status N at the program's location segment:offset.
std::string RunTimeErrorLine(int code, uint16_t segment, uint16_t offset);

}  // namespace pc
