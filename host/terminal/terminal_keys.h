#pragma once
// Turns the bytes a terminal sends into BIOS keys: xterm and VT220 sequences for the cursor
// and function keys, UTF-8 characters into code page 437, Ctrl+C into Ctrl-Break, Ctrl+F8
// into the host's mute key, and a lone Esc told from the start of a sequence by a short
// timeout. Hostile input costs linear time: parameters saturate and an overlong sequence is
// dropped as garbage.
#include <chrono>
#include <cstdint>
#include <string>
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

  // Bytes as they came from one read; the results in order.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<TerminalInput>& out);
  // A pending Esc that nothing followed within the timeout becomes the Esc key.
  void Tick(Clock::time_point now, std::vector<TerminalInput>& out);
  // When the caller should call Tick next; max() when nothing waits.
  Clock::time_point Deadline() const;

 private:
  void Decode(std::vector<TerminalInput>& out, bool flushEscape);
  size_t DecodeEscape(size_t at, std::vector<TerminalInput>& out, bool& incomplete);

  std::string pending_;
  // Inside a sequence that grew too long: its bytes are dropped up to its final byte.
  bool discarding_ = false;
  Clock::time_point lastInput_{};
  Clock::time_point pendingSince_{};
};

}  // namespace host
