#pragma once
// Turns the bytes a terminal sends into BIOS keys: xterm and VT220 sequences for the cursor
// and function keys, UTF-8 characters into code page 437, Ctrl+C into Ctrl-Break, Ctrl+F8
// into the host's mute key, and a lone Esc told from the start of a sequence by a short
// timeout. Strings the terminal sends of its own (OSC, DCS, APC, PM, SOS) are swallowed to
// their terminator. Hostile input costs linear time: a byte is looked at once, parameters
// saturate, an overlong sequence is dropped as garbage and a string swallows a bounded number
// of bytes.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

struct TerminalInput {
  enum class Kind { kKey, kBreak, kToggleMute };
  Kind kind = Kind::kKey;
  pc::Key key;
};

class TerminalKeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscTimeout{50};

  // Where the decoder stands between two bytes; the transition table lives in
  // terminal_keys.cpp.
  enum class State : uint8_t {
    kGround,         // text and control keys
    kEscape,         // ESC seen
    kCsiEntry,       // ESC [
    kCsiParameters,  // ESC [ and parameter bytes
    kSs3,            // ESC O
    kX10Mouse,       // ESC [ M and the report's bytes so far
    kString,         // inside OSC, DCS, APC, PM or SOS
    kStringEscape,   // ESC inside a string: ST if "\" follows, else a new sequence
    kDiscard,        // a sequence grown too long, dropped up to its final byte
    kUtf8,           // a UTF-8 character's first bytes
  };

  // Bytes as they came from one read; the results in order.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<TerminalInput>& out);
  // Input that nothing followed within the timeout ends: a pending Esc becomes the Esc key.
  void Tick(Clock::time_point now, std::vector<TerminalInput>& out);
  // When the caller should call Tick next; max() when nothing waits.
  Clock::time_point Deadline() const;

 private:
  // A key's sequence is a few bytes ("ESC [ 24 ; 5 ~"); one that grows past this is garbage.
  static constexpr size_t kMaxSequenceBytes = 32;

  void Step(uint8_t byte, std::vector<TerminalInput>& out);
  void TimeOut(std::vector<TerminalInput>& out);
  std::string_view Sequence() const { return {sequence_.data(), length_}; }

  State state_ = State::kGround;
  // The bytes of the unfinished sequence or character, from its ESC or its UTF-8 lead byte on;
  // without a string's contents or a sequence's final byte.
  std::array<char, kMaxSequenceBytes> sequence_{};
  size_t length_ = 0;
  size_t stringBytes_ = 0;  // swallowed so far by the string at hand
  Clock::time_point lastInput_{};
};

}  // namespace host
