// The key decoder: a state machine over classes of bytes. Every byte is looked up once in a
// table of transitions (state x class), checked complete when the code is compiled; the action
// it names does the work of that byte and nothing else.
//
// Decisions where the behaviour is left to us:
// - An ESC anywhere, even inside an unfinished sequence, starts a new sequence; what came
//   before it is dropped. Only inside a string is ESC "\" the string's terminator instead.
// - A sequence that nothing finished within the timeout is the Esc key followed by the keys of
//   the bytes after its ESC, as if they had been typed one by one (Alt+key on most terminals).
//   A string that stops coming is dropped (an ESC it stopped at is the Esc key), unless
//   nothing came after its introducer: then it too is Esc and that key.
// - A CSI sequence ends at its first byte that is no parameter byte (0x30-0x3F); one with more
//   than 30 parameter bytes is garbage, dropped up to its final byte (0x40-0x7E), and what is
//   not a final byte there is typed. An SS3 sequence is ESC O and one byte.
// - A string swallows at most kMaxStringBytes: past that it is taken for text whose
//   terminator was lost, and what follows is typed again.
// - A malformed UTF-8 character is dropped as soon as a byte shows it is one.
#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "host/common/keys.h"
#include "pc/control_chars.h"
#include "pc/cp437.h"

namespace host {

using State = TerminalKeyDecoder::State;

namespace {

// Replies a terminal sends (colours, titles, versions) are a few dozen bytes: a string that
// runs past this lost its terminator.
constexpr size_t kMaxStringBytes = 4096;
// Parameters stop growing here: no key has a number this large.
constexpr int kSaturatedParameter = 10000;
// X10 mouse reports: ESC [ M and three bytes, the first the button plus 32.
constexpr size_t kX10ReportStart = 3;
constexpr size_t kX10ReportEnd = kX10ReportStart + 3;
constexpr int kX10ButtonOffset = 32;

// Ctrl+F8, the host's mute key, as xterm sends it: CSI 19;5~.
constexpr int kF8Number = 19;
constexpr int kCtrlModifier = 5;

constexpr int kStateCount = int(State::kUtf8) + 1;

// What a byte is to the decoder: bytes of one class act alike in every state.
enum class ByteClass : uint8_t {
  kUnset,
  kEscape,            // ESC
  kBell,              // BEL, which ends a string
  kCtrlC,             // the break
  kLineFeed,          // typed as Enter
  kControl,           // the other C0 bytes
  kDelete,            // DEL, typed as Backspace
  kIntermediate,      // 0x20-0x2F
  kParameter,         // 0x30-0x3F
  kCsiIntroducer,     // [
  kSs3Introducer,     // O
  kStringIntroducer,  // ] OSC, P DCS, _ APC, ^ PM, X SOS
  kStringTerminator,  // "\", ending a string after ESC
  kX10Mouse,          // M, right after ESC [
  kFinal,             // the rest of 0x40-0x7E
  kUtf8Lead,          // 0xC0-0xF7
  kUtf8Continuation,  // 0x80-0xBF
  kNeverUtf8,         // 0xF8-0xFF
};
constexpr int kByteClassCount = int(ByteClass::kNeverUtf8) + 1;

using ByteClasses = std::array<ByteClass, 256>;

constexpr ByteClasses BuildByteClasses() {
  ByteClasses classes{};
  auto range = [&](int first, int last, ByteClass c) {
    for (int byte = first; byte <= last; ++byte) classes[size_t(byte)] = c;
  };
  range(0x00, 0x1F, ByteClass::kControl);
  classes[control::kEscape] = ByteClass::kEscape;
  classes[control::kBell] = ByteClass::kBell;
  classes[control::kCtrlC] = ByteClass::kCtrlC;
  classes[control::kLineFeed] = ByteClass::kLineFeed;
  range(0x20, 0x2F, ByteClass::kIntermediate);
  range(0x30, 0x3F, ByteClass::kParameter);
  range(0x40, 0x7E, ByteClass::kFinal);
  classes['['] = ByteClass::kCsiIntroducer;
  classes['O'] = ByteClass::kSs3Introducer;
  for (char c : {']', 'P', '_', '^', 'X'}) classes[size_t(c)] = ByteClass::kStringIntroducer;
  classes['\\'] = ByteClass::kStringTerminator;
  classes['M'] = ByteClass::kX10Mouse;
  classes[control::kDelete] = ByteClass::kDelete;
  range(0x80, 0xBF, ByteClass::kUtf8Continuation);
  range(0xC0, 0xF7, ByteClass::kUtf8Lead);
  range(0xF8, 0xFF, ByteClass::kNeverUtf8);
  return classes;
}
constexpr ByteClasses kByteClasses = BuildByteClasses();

// The classes a CSI sequence's final byte can be in.
constexpr bool IsFinalClass(ByteClass c) {
  return c == ByteClass::kCsiIntroducer || c == ByteClass::kSs3Introducer ||
         c == ByteClass::kStringIntroducer || c == ByteClass::kStringTerminator ||
         c == ByteClass::kX10Mouse || c == ByteClass::kFinal;
}

// Every byte has a class, every class has a byte, and the final classes are 0x40-0x7E.
constexpr bool ByteClassesAreComplete() {
  std::array<bool, kByteClassCount> used{};
  for (int byte = 0; byte < 256; ++byte) {
    const ByteClass c = kByteClasses[size_t(byte)];
    if (c == ByteClass::kUnset) return false;
    if (IsFinalClass(c) != (byte >= 0x40 && byte <= 0x7E)) return false;
    used[size_t(c)] = true;
  }
  for (int c = int(ByteClass::kUnset) + 1; c < kByteClassCount; ++c) {
    if (!used[size_t(c)]) return false;
  }
  return true;
}
static_assert(ByteClassesAreComplete());

// What a byte does.
enum class Action : uint8_t {
  kUnset,
  kType,           // the byte's key
  kEnter,          // a line feed's Enter
  kBackspace,      // DEL's Backspace
  kBreak,          // Ctrl+C's Ctrl-Break
  kDrop,           // nothing
  kBeginSequence,  // an ESC: a new sequence
  kCollect,        // a byte of the sequence, kept until it ends
  kBeginString,    // a string's introducer
  kSwallow,        // a byte inside a string
  kFinishCsi,      // a CSI sequence's final byte: its key
  kFinishSs3,      // an SS3 sequence's byte: its key
  kX10Report,      // a byte of an X10 mouse report
  kBeginUtf8,      // a UTF-8 lead byte
  kContinueUtf8,   // a UTF-8 continuation byte
  kEscThenAgain,   // the Esc key, then the byte again from ground
  kAgain,          // what came before is dropped; the byte again from ground
};

struct Transition {
  Action action = Action::kUnset;
  State next = State::kGround;
};
using TransitionRow = std::array<Transition, kByteClassCount>;
using TransitionTable = std::array<TransitionRow, kStateCount>;

constexpr TransitionRow& RowOf(TransitionTable& table, State state) {
  return table[size_t(state)];
}
constexpr void Set(TransitionRow& row, ByteClass c, Action action, State next) {
  row[size_t(c)] = {action, next};
}
constexpr void Fill(TransitionRow& row, Action action, State next) {
  for (int c = int(ByteClass::kUnset) + 1; c < kByteClassCount; ++c) {
    row[size_t(c)] = {action, next};
  }
}

// A row inside an unfinished sequence: `action` for every byte but ESC, which drops the
// sequence and starts a new one.
constexpr void FillSequence(TransitionRow& row, Action action, State next) {
  Fill(row, action, next);
  Set(row, ByteClass::kEscape, Action::kAgain, State::kGround);
}

constexpr TransitionTable BuildTransitions() {
  TransitionTable table{};
  using enum ByteClass;

  TransitionRow& ground = RowOf(table, State::kGround);
  Fill(ground, Action::kType, State::kGround);
  Set(ground, kEscape, Action::kBeginSequence, State::kEscape);
  Set(ground, kCtrlC, Action::kBreak, State::kGround);
  Set(ground, kLineFeed, Action::kEnter, State::kGround);
  Set(ground, kDelete, Action::kBackspace, State::kGround);
  Set(ground, kUtf8Lead, Action::kBeginUtf8, State::kUtf8);
  Set(ground, kUtf8Continuation, Action::kDrop, State::kGround);
  Set(ground, kNeverUtf8, Action::kDrop, State::kGround);

  // Esc then another key (Alt+key on most terminals): the Esc, then that key.
  TransitionRow& escape = RowOf(table, State::kEscape);
  Fill(escape, Action::kEscThenAgain, State::kGround);
  Set(escape, kCsiIntroducer, Action::kCollect, State::kCsiEntry);
  Set(escape, kSs3Introducer, Action::kCollect, State::kSs3);
  Set(escape, kStringIntroducer, Action::kBeginString, State::kString);

  // Any byte but a parameter byte ends a sequence.
  TransitionRow& csiParameters = RowOf(table, State::kCsiParameters);
  FillSequence(csiParameters, Action::kFinishCsi, State::kGround);
  Set(csiParameters, kParameter, Action::kCollect, State::kCsiParameters);

  TransitionRow& csiEntry = RowOf(table, State::kCsiEntry);
  csiEntry = csiParameters;
  Set(csiEntry, kX10Mouse, Action::kCollect, State::kX10Mouse);

  TransitionRow& ss3 = RowOf(table, State::kSs3);
  FillSequence(ss3, Action::kFinishSs3, State::kGround);

  TransitionRow& x10 = RowOf(table, State::kX10Mouse);
  FillSequence(x10, Action::kX10Report, State::kX10Mouse);

  TransitionRow& string = RowOf(table, State::kString);
  Fill(string, Action::kSwallow, State::kString);
  Set(string, kBell, Action::kDrop, State::kGround);
  Set(string, kEscape, Action::kBeginSequence, State::kStringEscape);

  TransitionRow& stringEscape = RowOf(table, State::kStringEscape);
  stringEscape = escape;
  Set(stringEscape, kStringTerminator, Action::kDrop, State::kGround);

  // Garbage ends at its final byte; any other byte is typed.
  TransitionRow& discard = RowOf(table, State::kDiscard);
  Fill(discard, Action::kAgain, State::kGround);
  Set(discard, kParameter, Action::kDrop, State::kDiscard);
  for (int c = int(kUnset) + 1; c < kByteClassCount; ++c) {
    if (IsFinalClass(ByteClass(c))) Set(discard, ByteClass(c), Action::kDrop, State::kGround);
  }

  // A byte that cannot continue the character ends it malformed.
  TransitionRow& utf8 = RowOf(table, State::kUtf8);
  Fill(utf8, Action::kAgain, State::kGround);
  Set(utf8, kUtf8Continuation, Action::kContinueUtf8, State::kUtf8);
  return table;
}
constexpr TransitionTable kTransitions = BuildTransitions();

// Every state handles every class of byte, and a byte taken again goes from ground, where no
// byte is taken again.
constexpr bool EveryStateHandlesEveryClass() {
  for (int state = 0; state < kStateCount; ++state) {
    for (int c = int(ByteClass::kUnset) + 1; c < kByteClassCount; ++c) {
      const Transition t = kTransitions[size_t(state)][size_t(c)];
      if (t.action == Action::kUnset) return false;
      const bool again = t.action == Action::kAgain || t.action == Action::kEscThenAgain;
      if (again && (t.next != State::kGround || State(state) == State::kGround)) return false;
    }
  }
  return true;
}
static_assert(EveryStateHandlesEveryClass());

TerminalInput KeyInput(pc::Key key) {
  return {TerminalInput::Kind::kKey, key};
}
pc::Key Extended(uint8_t scan) {
  return {0, scan};
}
TerminalInput EscKey() {
  return KeyInput(KeyForCharacter(control::kEscape));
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

int AppendDigit(int value, char digit) {
  return std::min(value * 10 + (digit - '0'), kSaturatedParameter);
}

// The key of a finished CSI sequence, from its parameter bytes and its final byte.
void AppendCsiKey(std::string_view parameters, char final, std::vector<TerminalInput>& out) {
  if ((final == 'M' || final == 'm') && parameters.starts_with('<')) {
    // An SGR mouse report "CSI < button ; column ; row M", m for a release.
    int button = 0;
    for (char c : parameters.substr(1)) {
      if (c == ';') break;
      if (c >= '0' && c <= '9') button = AppendDigit(button, c);
    }
    if (final == 'M') AppendWheelKey(button, out);
    return;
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
        *field = AppendDigit(*field, c);
      }
    }
    if (number == kF8Number && modifier == kCtrlModifier) {
      out.push_back({TerminalInput::Kind::kToggleMute, {}});
    } else if (auto key = TildeKey(number)) {
      out.push_back(KeyInput(*key));
    }
    return;
  }
  if (auto key = LetterKey(final)) out.push_back(KeyInput(*key));
}

// The bytes of a UTF-8 character that starts with lead.
size_t Utf8Length(uint8_t lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, Clock::time_point now,
                              std::vector<TerminalInput>& out) {
  lastInput_ = now;
  for (const char byte : bytes) Step(uint8_t(byte), out);
}

void TerminalKeyDecoder::Tick(Clock::time_point now, std::vector<TerminalInput>& out) {
  if (state_ != State::kGround && now - lastInput_ >= kEscTimeout) TimeOut(out);
}

TerminalKeyDecoder::Clock::time_point TerminalKeyDecoder::Deadline() const {
  return state_ == State::kGround ? Clock::time_point::max() : lastInput_ + kEscTimeout;
}

void TerminalKeyDecoder::Step(uint8_t byte, std::vector<TerminalInput>& out) {
  for (;;) {
    const Transition t = kTransitions[size_t(state_)][size_t(kByteClasses[byte])];
    state_ = t.next;
    switch (t.action) {
      case Action::kType:
        out.push_back(KeyInput(KeyForCharacter(byte)));
        return;
      case Action::kEnter:
        out.push_back(KeyInput(KeyForCharacter(control::kCarriageReturn)));
        return;
      case Action::kBackspace:
        out.push_back(KeyInput(KeyForCharacter(control::kBackspace)));
        return;
      case Action::kBreak:
        out.push_back({TerminalInput::Kind::kBreak, {}});
        return;
      case Action::kBeginSequence:
        sequence_[0] = char(byte);
        length_ = 1;
        return;
      case Action::kCollect:
        if (length_ == sequence_.size()) {
          // Too long for a key: the rest of it, up to its final byte, goes unread.
          state_ = State::kDiscard;
          return;
        }
        sequence_[length_++] = char(byte);
        return;
      case Action::kBeginString:
        sequence_[length_++] = char(byte);
        stringBytes_ = 0;
        return;
      case Action::kSwallow:
        if (++stringBytes_ == kMaxStringBytes) state_ = State::kGround;
        return;
      case Action::kFinishCsi:
        AppendCsiKey(Sequence().substr(2), char(byte), out);
        return;
      case Action::kFinishSs3:
        if (auto key = LetterKey(char(byte))) out.push_back(KeyInput(*key));
        return;
      case Action::kX10Report:
        sequence_[length_++] = char(byte);
        if (length_ == kX10ReportEnd) {
          AppendWheelKey(uint8_t(sequence_[kX10ReportStart]) - kX10ButtonOffset, out);
          state_ = State::kGround;
        }
        return;
      case Action::kBeginUtf8:
        sequence_[0] = char(byte);
        length_ = 1;
        return;
      case Action::kContinueUtf8: {
        sequence_[length_++] = char(byte);
        if (length_ < Utf8Length(uint8_t(sequence_[0]))) return;
        state_ = State::kGround;
        size_t at = 0;
        char32_t codePoint = 0;
        if (!cp437::DecodeUtf8(Sequence(), at, codePoint)) return;  // overlong or out of range
        if (const auto key = KeyForCodePoint(codePoint)) out.push_back(KeyInput(*key));
        return;
      }
      case Action::kEscThenAgain:
        out.push_back(EscKey());
        continue;
      case Action::kAgain:
        continue;
      case Action::kDrop:
      case Action::kUnset:
        return;
    }
  }
}

void TerminalKeyDecoder::TimeOut(std::vector<TerminalInput>& out) {
  const State state = std::exchange(state_, State::kGround);
  const bool replay = state != State::kDiscard && state != State::kUtf8 &&
                      (state != State::kString || stringBytes_ == 0);
  if (replay) {
    // Nothing completed the sequence in time: the Esc was a key of its own, and so are the
    // bytes after it, none of them an ESC.
    const auto sequence = sequence_;
    const size_t length = length_;
    out.push_back(EscKey());
    for (size_t i = 1; i < length; ++i) Step(uint8_t(sequence[i]), out);
  }
  // A character the keys left unfinished is dropped.
  state_ = State::kGround;
}

}  // namespace host
