#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <optional>

#include "host/common/keys.h"
#include "pc/cp437.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kDelete = 0x7F;
// A key's sequence is a few bytes ("ESC [ 24 ; 5 ~"); one that grows past this is garbage.
constexpr size_t kMaxSequenceBytes = 32;
// Parameters stop growing here: no key has a number this large.
constexpr int kSaturatedParameter = 10000;

// Ctrl+F8, the host's mute key, as xterm sends it: CSI 19;5~.
constexpr int kF8Number = 19;
constexpr int kCtrlModifier = 5;

bool IsParameterByte(char c) {
  return c >= 0x30 && c <= 0x3F;
}

TerminalInput KeyInput(pc::Key key) {
  return {TerminalInput::Kind::kKey, key};
}
pc::Key Extended(uint8_t scan) {
  return {0, scan};
}

// The final letter of CSI A-D, H, F or of SS3 A-D, H, F, P-S.
std::optional<pc::Key> LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return Extended(pc::kScanUp);
    case 'B':
      return Extended(pc::kScanDown);
    case 'C':
      return Extended(pc::kScanRight);
    case 'D':
      return Extended(pc::kScanLeft);
    case 'H':
      return Extended(pc::kScanHome);
    case 'F':
      return Extended(pc::kScanEnd);
    case 'P':
      return Extended(pc::kScanF1);
    case 'Q':
      return Extended(pc::kScanF1 + 1);
    case 'R':
      return Extended(pc::kScanF1 + 2);
    case 'S':
      return Extended(pc::kScanF1 + 3);
    default:
      return std::nullopt;
  }
}

// The number of a VT220 "CSI n ~" sequence.
std::optional<pc::Key> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return Extended(pc::kScanHome);
    case 2:
      return Extended(pc::kScanIns);
    case 3:
      return Extended(pc::kScanDel);
    case 4:
    case 8:
      return Extended(pc::kScanEnd);
    case 5:
      return Extended(pc::kScanPgUp);
    case 6:
      return Extended(pc::kScanPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Extended(uint8_t(pc::kScanF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Extended(uint8_t(pc::kScanF1 + 5 + number - 17));
    case 23:
      return Extended(pc::kScanF11);
    case 24:
      return Extended(pc::kScanF12);
    default:
      return std::nullopt;
  }
}

// A mouse report's button: a notch of the wheel up (64) or down (65), with any of the modifier
// bits 4, 8 and 16, is the Up or Down key; buttons and motion are not for the programs.
void AppendWheelKey(int button, std::vector<TerminalInput>& out) {
  constexpr int kWheel = 64;
  constexpr int kModifiers = 4 | 8 | 16;
  const int plain = button & ~kModifiers;
  if (plain == kWheel) out.push_back(KeyInput(Extended(pc::kScanUp)));
  if (plain == kWheel + 1) out.push_back(KeyInput(Extended(pc::kScanDown)));
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, Clock::time_point now,
                              std::vector<TerminalInput>& out) {
  if (pending_.empty()) pendingSince_ = now;
  lastInput_ = now;
  pending_.append(bytes);
  Decode(out, false);
  if (!pending_.empty()) pendingSince_ = now;
}

void TerminalKeyDecoder::Tick(Clock::time_point now, std::vector<TerminalInput>& out) {
  if (!pending_.empty() && now - pendingSince_ >= kEscTimeout) Decode(out, true);
  // Garbage that stopped coming has ended: what is typed next counts again.
  if (discarding_ && now - lastInput_ >= kEscTimeout) discarding_ = false;
}

TerminalKeyDecoder::Clock::time_point TerminalKeyDecoder::Deadline() const {
  return pending_.empty() ? Clock::time_point::max() : pendingSince_ + kEscTimeout;
}

size_t TerminalKeyDecoder::DecodeEscape(size_t at, std::vector<TerminalInput>& out,
                                        bool& incomplete) {
  incomplete = false;
  if (at + 1 >= pending_.size()) {
    incomplete = true;
    return at;
  }
  const char introducer = pending_[at + 1];
  if (introducer == 'O') {
    if (at + 2 >= pending_.size()) {
      incomplete = true;
      return at;
    }
    if (auto key = LetterKey(pending_[at + 2])) out.push_back(KeyInput(*key));
    return at + 3;
  }
  if (introducer != '[') {
    // Esc then another key (Alt+key on most terminals): the Esc, then that key.
    out.push_back(KeyInput(KeyForCharacter(kEsc)));
    return at + 1;
  }
  size_t end = at + 2;
  while (end < pending_.size() && IsParameterByte(pending_[end])) {
    if (end - at >= kMaxSequenceBytes) {
      // Too long for a key: the rest of it, up to its final byte, goes unread.
      discarding_ = true;
      return end;
    }
    ++end;
  }
  if (end >= pending_.size()) {
    incomplete = true;
    return at;
  }
  const char final = pending_[end];
  const std::string_view parameters(pending_.data() + at + 2, end - at - 2);
  if (final == 'M' && parameters.empty()) {
    // An X10 mouse report: three bytes follow, the first the button plus 32.
    if (end + 3 >= pending_.size()) {
      incomplete = true;
      return at;
    }
    AppendWheelKey(uint8_t(pending_[end + 1]) - 32, out);
    return end + 4;
  }
  if ((final == 'M' || final == 'm') && parameters.starts_with('<')) {
    // An SGR mouse report "CSI < button ; column ; row M", m for a release.
    int button = 0;
    for (char c : parameters.substr(1)) {
      if (c == ';') break;
      if (c >= '0' && c <= '9') button = std::min(button * 10 + (c - '0'), kSaturatedParameter);
    }
    if (final == 'M') AppendWheelKey(button, out);
    return end + 1;
  }
  if (final == '~') {
    // "CSI number ; modifier ~", the modifier 1 + Shift 1 + Alt 2 + Ctrl 4.
    int number = 0;
    int modifier = 0;
    int* field = &number;
    for (char c : parameters) {
      if (c == ';') {
        if (field == &modifier) break;
        field = &modifier;
      } else if (c >= '0' && c <= '9') {
        *field = std::min(*field * 10 + (c - '0'), kSaturatedParameter);
      }
    }
    if (number == kF8Number && modifier == kCtrlModifier) {
      out.push_back({TerminalInput::Kind::kToggleMute, {}});
    } else if (auto key = TildeKey(number)) {
      out.push_back(KeyInput(*key));
    }
  } else if (auto key = LetterKey(final)) {
    out.push_back(KeyInput(*key));
  }
  return end + 1;
}

void TerminalKeyDecoder::Decode(std::vector<TerminalInput>& out, bool flushEscape) {
  size_t at = 0;
  while (at < pending_.size()) {
    const auto byte = uint8_t(pending_[at]);
    if (discarding_) {
      if (IsParameterByte(char(byte))) {
        ++at;
        continue;
      }
      discarding_ = false;
      if (byte >= 0x40 && byte <= 0x7E) {  // the garbage's final byte
        ++at;
        continue;
      }
    }
    if (byte == kEsc) {
      bool incomplete = false;
      const size_t next = DecodeEscape(at, out, incomplete);
      if (!incomplete) {
        at = next;
        continue;
      }
      if (!flushEscape) break;
      // Nothing completed the sequence in time: the Esc was a key of its own.
      out.push_back(KeyInput(KeyForCharacter(kEsc)));
      ++at;
      continue;
    }
    if (byte == kCtrlC) {
      out.push_back({TerminalInput::Kind::kBreak, {}});
      ++at;
      continue;
    }
    if (byte == kDelete) {
      out.push_back(KeyInput(KeyForCharacter(8)));
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(KeyInput(KeyForCharacter(byte == '\n' ? uint8_t('\r') : byte)));
      ++at;
      continue;
    }
    // A UTF-8 character, perhaps split across reads.
    size_t probe = at;
    char32_t codePoint = 0;
    const std::string_view text(pending_);
    if (!cp437::DecodeUtf8(text, probe, codePoint)) {
      const size_t rest = pending_.size() - at;
      const bool truncated = rest < 4 && !flushEscape && (byte & 0xC0) == 0xC0;
      if (truncated) break;
      at = probe;  // malformed: dropped
      continue;
    }
    uint8_t character = 0;
    if (cp437::UnicodeToCp437(codePoint, character) && character >= 0x20) {
      out.push_back(KeyInput(KeyForCharacter(character)));
    }
    at = probe;
  }
  pending_.erase(0, at);
}

}  // namespace host
