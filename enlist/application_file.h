#pragma once
// "wug.app": the answers between a header and the closing instructions, 15 lines of code
// page 437 with CR LF.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "enlist/answers.h"
#include "pc/dos/dos.h"
#include "units/console.h"

namespace enlist {

// The headquarters board, fixed at build time (HeadquartersBoardName, HeadquartersBoardPhone).
inline constexpr std::string_view HeadquartersBoardName = HQ_BOARD_NAME;
inline constexpr std::string_view HeadquartersBoardPhone = HQ_BOARD_PHONE;

inline constexpr std::string_view ApplicationFileName = "wug.app";
constexpr int kApplicationLines = 15;

// A full stop, a middle dot, a bullet, 73 horizontal strokes, and the same three backwards.
inline constexpr std::array<uint8_t, 79> RuleLine = [] {
  std::array<uint8_t, 79> rule{};
  rule.fill(0xC4);
  rule[0] = rule[78] = 0x2E;
  rule[1] = rule[77] = 0xFA;
  rule[2] = rule[76] = 0xF9;
  return rule;
}();

// One line of the file as the pieces written one after another, before its CR LF.
struct ApplicationLine {
  std::array<std::string_view, 4> Pieces{};
};

// The 15 lines; the pieces point into the answers and the constant texts.
std::array<ApplicationLine, kApplicationLines> ApplicationFileLines(
    const ApplicationAnswers& answers);

// Creates (or empties) wug.app in the current directory and writes the lines. A refused
// create, write or close ends the run with the run-time error line and its status.
void WriteApplicationFile(pc::Dos& dos, units::Console& console, const ApplicationAnswers& answers);

}  // namespace enlist
