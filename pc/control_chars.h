#pragma once
// The control characters the programs, the interpreter, the files and the host's key decoders
// act on, by name. Header only and free of other project code, like cp437.h, so every layer
// and build-time tool can include it.
#include <cstdint>

namespace control {

// The character a Ctrl+letter key gives: Ctrl+A is 01h, Ctrl+Z 1Ah.
constexpr uint8_t Ctrl(char letter) {
  return uint8_t(letter) & 0x1F;
}

inline constexpr uint8_t kCtrlC = Ctrl('C');
inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kVerticalTab = 0x0B;
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr uint8_t kCarriageReturn = 0x0D;  // also what Enter reads as
inline constexpr uint8_t kEndOfFile = Ctrl('Z');  // Ctrl-Z: a text file ends at the first one
inline constexpr uint8_t kEscape = 0x1B;          // also what Esc reads as
inline constexpr uint8_t kDelete = 0x7F;

}  // namespace control
