// The ANSI interpreter: a parser that hands over runs of glyphs, control bytes and whole
// control sequences (the final byte with its parameter text), and one writer of state and
// cells behind it. A byte fed alone and a piece fed at once take the same path.
//
// Decisions where the behaviour is left to us:
// - The page is the adapter's 64 KiB of text memory unless another is given: 409 full rows
//   and the first 48 cells of row 410. A host that wants whole pictures of any depth hands in
//   a deeper page of its own. Pictures of 255 rows and the rows a last piece wraps into
//   are kept whole. A cell that lies outside the page (row 0, a column outside 1..80, or past the
//   64 KiB) is dropped: the cursor moves on as if it had been written, and nothing outside the page
//   is touched.
// - Text flow (wraps, line feeds, tabs, AnsiNextLine) raises CursorRow by one at a time but
//   stops at 32767, so neither CursorRow nor DeepestRow wraps around in 16 bits and the row
//   stays a positive signed 16-bit number.
// - Parameters above 32767 saturate: TakeParam returns 32767 for any longer or larger number.
// - The clamps of A, B, C and D are worked out on the true sum or difference (32 bits), which
//   for every value in range is the signed 16-bit comparison, so no overflow slips past them.
// - The cursor commands (A, B, C, D, H, f, J, u) always leave the cursor in columns 1..80 and
//   a row from 1: the coordinate a command does not move is held there too, which changes
//   nothing once the cursor has been placed.
// - "u" holds the saved position to the page: column 0 (u before any s) becomes 1 and row 0
//   (u before any s, or s on row 256, 512, ...) becomes 1. So u before any s goes home.
// - A tab from column 80 or beyond goes to column 1 of the next row.
// - The constructor is the module's start step.
// - Renditions change CurrentAttr directly, bit for bit as the console's SetForeground,
//   SetBackground, HighIntensity and LowIntensity would, from one table of masks.
// - AnsiNextLine is the loader's line end (column 1, the row raised and held as text flow
//   holds it), so that the loader's own line ends cannot wrap the row either.
#include "ansi/ansi.h"

#include <algorithm>
#include <array>

#include "pc/control_chars.h"
#include "pc/video.h"

namespace ansi {

// What a byte does in each parser state.
enum class Action : uint8_t {
  kUnset,
  // State 0, text.
  kGlyph,
  kEscape,
  kTab,
  kBell,
  kBackspace,
  kLineFeed,
  kVerticalTab,
  kFormFeed,
  kCarriageReturn,
  // State 1, escape seen.
  kEnterSequence,
  kDropAfterEscape,
  // State 2, inside a control sequence.
  kParam,
  kPrivate,
  kUp,
  kDown,
  kForward,
  kBack,
  kPosition,
  kEraseScreen,
  kEraseLine,
  kRendition,
  kSave,
  kRestore,
  kAbandon,
};

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint16_t kBellHz = 2000;
constexpr uint16_t kBellMs = 75;

using ActionRow = std::array<Action, 256>;
using ActionTable = std::array<ActionRow, kParserStateCount>;

constexpr ActionTable BuildActions() {
  ActionTable table{};
  for (auto& row : table) row.fill(Action::kUnset);

  ActionRow& text = table[kStateText];
  text.fill(Action::kGlyph);
  text[control::kEscape] = Action::kEscape;
  text[control::kTab] = Action::kTab;
  text[control::kBell] = Action::kBell;
  text[control::kBackspace] = Action::kBackspace;
  text[control::kLineFeed] = Action::kLineFeed;
  text[control::kVerticalTab] = Action::kVerticalTab;
  text[control::kFormFeed] = Action::kFormFeed;
  text[control::kCarriageReturn] = Action::kCarriageReturn;

  ActionRow& escape = table[kStateEscape];
  escape.fill(Action::kDropAfterEscape);
  escape['['] = Action::kEnterSequence;

  // ESC, CR, LF and every final byte not listed abandon the sequence.
  ActionRow& sequence = table[kStateSequence];
  sequence.fill(Action::kAbandon);
  for (int digit = '0'; digit <= '9'; ++digit) sequence[digit] = Action::kParam;
  sequence[';'] = Action::kParam;
  sequence['?'] = Action::kPrivate;
  sequence['A'] = Action::kUp;
  sequence['B'] = Action::kDown;
  sequence['C'] = Action::kForward;
  sequence['D'] = Action::kBack;
  sequence['H'] = Action::kPosition;
  sequence['f'] = Action::kPosition;
  sequence['J'] = Action::kEraseScreen;
  sequence['K'] = Action::kEraseLine;
  sequence['m'] = Action::kRendition;
  sequence['s'] = Action::kSave;
  sequence['u'] = Action::kRestore;
  return table;
}

constexpr ActionTable kActions = BuildActions();

// The state whose bytes may lead to an action.
constexpr int StateOf(Action action) {
  if (action == Action::kUnset) return -1;
  if (action <= Action::kCarriageReturn) return kStateText;
  if (action <= Action::kDropAfterEscape) return kStateEscape;
  return kStateSequence;
}

// Every state handles every byte, and only with an action of its own.
constexpr bool EveryStateHandlesEveryByte() {
  for (int state = 0; state < kParserStateCount; ++state) {
    for (Action action : kActions[state]) {
      if (StateOf(action) != state) return false;
    }
  }
  return true;
}
static_assert(EveryStateHandlesEveryByte());

constexpr bool IsGlyph(uint8_t ch) {
  return kActions[kStateText][ch] == Action::kGlyph;
}
constexpr bool IsParamChar(uint8_t ch) {
  return kActions[kStateSequence][ch] == Action::kParam;
}

// CurrentAttr's fields, as the adapter reads them.
constexpr uint8_t kForegroundBits = pc::TextAttribute::kForegroundColourBits;
constexpr uint8_t kBrightBit = pc::TextAttribute::kIntensityBit;
constexpr uint8_t kBackgroundBits = pc::TextAttribute::kBackgroundBits;
constexpr uint8_t kBlinkBit = pc::TextAttribute::kBlinkBit;
constexpr int kBackgroundShift = pc::TextAttribute::kBackgroundShift;

// What a rendition value does to CurrentAttr: keep the bits of keep, then set those of set,
// then, for reverse, exchange foreground and background. Values from 48 on do nothing.
struct Rendition {
  uint8_t keep = 0xFF;
  uint8_t set = 0x00;
  bool reverse = false;
};
constexpr int kRenditionValues = 48;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<uint8_t, 8> kAnsiToPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<Rendition, kRenditionValues> BuildRenditions() {
  std::array<Rendition, kRenditionValues> table{};
  table[0] = {0x00, 0x07, false};                 // light grey on black, not bright, no blink
  table[1] = {0xFF, kBrightBit, false};           // bright
  table[5] = {0xFF, kBlinkBit, false};            // blink
  table[7] = {uint8_t(~kBrightBit), 0x00, true};  // not bright, then reversed
  for (int i = 0; i < 8; ++i) {
    table[30 + i] = {uint8_t(~kForegroundBits), kAnsiToPcColour[i], false};
    table[40 + i] = {uint8_t(~kBackgroundBits), uint8_t(kAnsiToPcColour[i] << kBackgroundShift),
                     false};
  }
  return table;
}
constexpr std::array<Rendition, kRenditionValues> kRenditions = BuildRenditions();

constexpr int kParamMax = 32767;

}  // namespace

// The parameter values of one sequence: one per ";"-separated part of its parameter text, none
// for an empty last part. Digits make a part's value, held at 32767; anything else in a part
// counts for nothing. Only the first 255 characters are read.
class Params {
 public:
  explicit Params(std::array<int16_t, kParamTextMax + 1>& values) : values_(values.data()) {}
  // Reads from next on; with kStopAtOther, up to the first byte that is not a digit or ";"
  // (returning where that is), otherwise up to end.
  template <bool kStopAtOther>
  const char* Read(const char* next, const char* end) {
    const char* const limit = next + std::min(std::size_t(end - next), kParamTextMax);
    int value = 0;
    int parts = 0;
    bool inPart = false;
    for (; next < limit; ++next) {
      const unsigned digit = unsigned(uint8_t(*next)) - '0';
      const bool isDigit = digit < 10;
      const bool isSeparator = *next == ';';
      if (kStopAtOther && !isDigit && !isSeparator) break;
      // Without branches: digits and separators alternate with no pattern to predict.
      const int grown = std::min(value * 10 + int(digit), kParamMax);
      const int digitMask = -int(isDigit);
      value = (grown & digitMask) | (value & ~digitMask);
      values_[parts] = int16_t(value);
      parts += int(isSeparator);
      value &= -int(!isSeparator);
      inPart = !isSeparator;
    }
    count_ = parts + int(inPart);
    if (kStopAtOther && next == limit) {
      while (next < end && IsParamChar(uint8_t(*next))) ++next;  // past 255: not kept
    }
    return next;
  }
  void Read(std::string_view text) { Read<false>(text.data(), text.data() + text.size()); }

  int Count() const { return count_; }
  int16_t operator[](int i) const { return values_[i]; }
  // The next value, 0 once they are all taken.
  int16_t Take() { return taken_ < count_ ? values_[taken_++] : 0; }
  // A parameter of 0 counts as 1.
  int TakeCount() {
    const int16_t value = Take();
    return value == 0 ? 1 : value;
  }

 private:
  int16_t* values_;  // room for kParamTextMax + 1 values
  int count_ = 0;
  int taken_ = 0;
};

namespace {

uint16_t HoldColumn(int column) {
  return uint16_t(std::clamp(column, 1, kPageColumns));
}
uint16_t HoldRow(int row) {
  return uint16_t(std::max(row, 1));
}

// Writes the glyphs from `glyphs` on, at most `room`, into consecutive cells; returns how many
// there were before a control byte.
std::size_t StoreGlyphs(uint8_t* cell, const uint8_t* glyphs, std::size_t room, uint8_t attr) {
  std::size_t n = 0;
  for (; n < room && IsGlyph(glyphs[n]); ++n) {
    cell[2 * n] = glyphs[n];
    cell[2 * n + 1] = attr;
  }
  return n;
}

}  // namespace

AnsiInterpreter::AnsiInterpreter(units::Console& console)
    : AnsiInterpreter(console, {console.Machine().Bus().Video().Memory(), pc::kTextMemoryBytes}) {}

AnsiInterpreter::AnsiInterpreter(units::Console& console, std::span<uint8_t> page)
    : console_(console), page_(page), fullPageRows_(page.size() / pc::kBytesPerRow) {
  ParamText.reserve(kParamTextMax);
}

void AnsiInterpreter::AnsiSetCursor(uint8_t column, uint8_t row) {
  CursorColumn = column;
  CursorRow = row;
}

void AnsiInterpreter::AnsiNextLine() {
  CursorColumn = 1;
  NextRow();
}

void AnsiInterpreter::ResetParser() {
  ParserState = kStateText;
  ParamText.clear();
}

// ---------------------------------------------------------------------------------------------
// Parser

// The two commonest bytes take the step the parser would take for them: a glyph in text state
// goes to the writer, a parameter character is kept. Any other byte takes the parser's whole
// path, in a call of its own, so that the common ones do not pay for its registers.
void AnsiInterpreter::AnsiFeed(uint8_t ch) {
  if (ParserState == kStateText && IsGlyph(ch)) {
    WriteGlyph(ch);
  } else if (ParserState == kStateSequence && IsParamChar(ch)) {
    AppendParams(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  } else {
    ParseByte(ch);
  }
}

void AnsiInterpreter::ParseByte(uint8_t ch) {
  Parse(&ch, &ch + 1);
}

void AnsiInterpreter::AnsiFeedText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  Parse(bytes, bytes + text.size());
}

// The parser state carries over from one call to the next, so a piece may end anywhere.
// Parse and its steps are inlined into both entries: the hot loop makes no calls.
[[gnu::always_inline]] inline void AnsiInterpreter::Parse(const uint8_t* next, const uint8_t* end) {
  while (next < end) {
    switch (ParserState) {
      case kStateEscape:
        next = ParseEscape(next, end);
        break;
      case kStateSequence:
        next = ParseSequence(next, end);
        break;
      default:  // text, and a state stored from outside that is none of the three
        next = ParseText(next, end);
        break;
    }
  }
}

// A run of glyphs, or one control byte.
[[gnu::always_inline]] inline const uint8_t* AnsiInterpreter::ParseText(const uint8_t* next,
                                                                        const uint8_t* end) {
  const Action action = kActions[kStateText][*next];
  if (action == Action::kGlyph) return WriteGlyphs(next, end);
  if (action != Action::kEscape) {
    Control(action);
    return next + 1;
  }
  ParserState = kStateEscape;
  return ++next < end ? ParseEscape(next, end) : next;
}

// The byte after ESC: "[" starts a control sequence, any other is dropped.
[[gnu::always_inline]] inline const uint8_t* AnsiInterpreter::ParseEscape(const uint8_t* next,
                                                                          const uint8_t* end) {
  if (*next != '[') {
    ParserState = kStateText;
    return next + 1;
  }
  ParserState = kStateSequence;
  ParamText.clear();
  return ++next < end ? ParseSequence(next, end) : next;
}

// Parameter characters, then the final byte. A sequence that lies whole in the piece is
// handed over with its parameters in place; one that does not collects them in ParamText,
// which keeps the first 255.
[[gnu::always_inline]] inline const uint8_t* AnsiInterpreter::ParseSequence(const uint8_t* next,
                                                                            const uint8_t* end) {
  Params params(paramValues_);
  const char* const first = reinterpret_cast<const char*>(next);
  const char* const stop = params.Read<true>(first, reinterpret_cast<const char*>(end));
  const std::string_view run(first, std::size_t(stop - first));
  next = reinterpret_cast<const uint8_t*>(stop);
  if (next == end) {
    AppendParams(run);
    return next;
  }
  const Action action = kActions[kStateSequence][*next];
  if (action == Action::kPrivate) {
    AppendParams(run);  // the "?" itself is not kept
    return next + 1;
  }
  if (!ParamText.empty()) {
    AppendParams(run);
    params.Read(ParamText);
  }
  if (action == Action::kRendition) {
    ApplyRenditions(params);  // the common command, kept on the parser's own path
  } else {
    RunCommand(action, params);
  }
  ResetParser();
  return next + 1;
}

[[gnu::always_inline]] inline void AnsiInterpreter::AppendParams(std::string_view run) {
  const std::size_t room = kParamTextMax - std::min(kParamTextMax, ParamText.size());
  for (char ch : run.substr(0, room)) ParamText.push_back(ch);  // within the reserved 255
}

// ---------------------------------------------------------------------------------------------
// Writer: the cursor, the deepest row and the cells

// Every control byte of text state; all but TAB leave DeepestRow counting the cursor's row.
void AnsiInterpreter::Control(Action action) {
  switch (action) {
    case Action::kTab:
      Tab();
      return;
    case Action::kBell:
      console_.ToneOn(kBellHz);
      console_.WaitMs(kBellMs);
      console_.ToneOff();
      break;
    case Action::kBackspace:
      Backspace();
      break;
    case Action::kLineFeed:
      console_.SetBackground(0);
      NextRow();
      break;
    case Action::kVerticalTab:
      AnsiSetCursor(1, 1);
      break;
    case Action::kFormFeed:
      console_.SetBackground(0);
      AnsiSetCursor(1, 1);
      break;
    case Action::kCarriageReturn:
      console_.SetBackground(0);
      CursorColumn = 1;
      break;
    default:
      break;
  }
  RaiseDeepestRow();
}

void AnsiInterpreter::NextRow() {
  CursorRow = uint16_t(std::min<int>(CursorRow + 1, kMaxCursorRow));
}

void AnsiInterpreter::RaiseDeepestRow() {
  if (CursorRow > DeepestRow) DeepestRow = CursorRow;
}

// Cells from (column, row) to the end of that row that lie inside the page.
std::size_t AnsiInterpreter::StorableCells(uint16_t column, uint16_t row) const {
  if (column < 1 || column > kPageColumns || row < 1) return 0;
  const std::size_t offset = std::size_t(row - 1) * pc::kBytesPerRow + std::size_t(column - 1) * 2;
  if (offset >= page_.size()) return 0;
  const std::size_t inRow = std::size_t(kPageColumns + 1 - column);
  return std::min(inRow, (page_.size() - offset) / 2);
}

void AnsiInterpreter::StoreCell(uint16_t column, uint16_t row, uint8_t ch) {
  if (StorableCells(column, row) == 0) return;
  uint8_t* cell =
      page_.data() + std::size_t(row - 1) * pc::kBytesPerRow + std::size_t(column - 1) * 2;
  cell[0] = ch;
  cell[1] = console_.CurrentAttr;
}

// The glyphs of a run from next on (at most count) that go into the cursor's row, in attr;
// moves the cursor past them, wrapping at column 80, with deepest following it as it would
// glyph by glyph. Returns how many it took.
[[gnu::always_inline]] inline std::size_t AnsiInterpreter::WriteGlyphsInRow(GlyphCursor& cursor,
                                                                            const uint8_t* next,
                                                                            std::size_t count,
                                                                            uint8_t attr) {
  std::size_t n = 1;
  if (cursor.column >= 1 && cursor.column <= kPageColumns) {
    const std::size_t room = std::min(kPageColumns + 1 - cursor.column, count);
    if (cursor.row >= 1 && cursor.row <= fullPageRows_) {
      uint8_t* cell = page_.data() + (cursor.row - 1) * pc::kBytesPerRow + (cursor.column - 1) * 2;
      n = StoreGlyphs(cell, next, room, attr);
    } else {
      // Row 0, or rows at the end of the page: the cells that lie inside it, if any.
      for (n = 0; n < room && IsGlyph(next[n]); ++n) {
        StoreCell(uint16_t(cursor.column + n), uint16_t(cursor.row), next[n]);
      }
    }
    cursor.column += n;
  } else {
    // A cursor that was never placed: the glyph is dropped, the cursor moves on.
    cursor.column = uint16_t(cursor.column + 1);
  }
  // DeepestRow counts the row of every glyph but a last one that wraps.
  const bool wraps = cursor.column > kPageColumns;
  if (n > 1 || !wraps) cursor.deepest = std::max(cursor.deepest, cursor.row);
  if (wraps) {
    cursor.column = 1;
    cursor.row = std::min<std::size_t>(cursor.row + 1, kMaxCursorRow);
    cursor.deepest = std::max(cursor.deepest, cursor.row);
  }
  return n;
}

// The run of glyphs that starts at next, a row at a time; returns the end of the run. The
// cursor is kept in locals, since the cell stores could alias the members.
[[gnu::always_inline]] inline const uint8_t* AnsiInterpreter::WriteGlyphs(const uint8_t* next,
                                                                          const uint8_t* end) {
  const uint8_t attr = console_.CurrentAttr;
  GlyphCursor cursor{CursorColumn, CursorRow, DeepestRow};
  do {
    next += WriteGlyphsInRow(cursor, next, std::size_t(end - next), attr);
  } while (next < end && IsGlyph(*next));
  CursorColumn = uint16_t(cursor.column);
  CursorRow = uint16_t(cursor.row);
  DeepestRow = uint16_t(cursor.deepest);
  return next;
}

// One glyph, the same way.
void AnsiInterpreter::WriteGlyph(uint8_t ch) {
  GlyphCursor cursor{CursorColumn, CursorRow, DeepestRow};
  WriteGlyphsInRow(cursor, &ch, 1, console_.CurrentAttr);
  CursorColumn = uint16_t(cursor.column);
  CursorRow = uint16_t(cursor.row);
  DeepestRow = uint16_t(cursor.deepest);
}

// Tab stops at columns 8, 16, ..., 80; from column 80 on to column 1 of the next row.
void AnsiInterpreter::Tab() {
  if (CursorColumn >= kPageColumns) {
    CursorColumn = 1;
    NextRow();
    return;
  }
  CursorColumn = uint16_t((CursorColumn / 8 + 1) * 8);
}

void AnsiInterpreter::Backspace() {
  if (CursorColumn > 1) {
    --CursorColumn;
  } else if (CursorRow > 1) {
    --CursorRow;
    CursorColumn = kPageColumns;
  } else {
    return;
  }
  StoreCell(CursorColumn, CursorRow, kBlank);
}

// ---------------------------------------------------------------------------------------------
// Parameters and renditions

int16_t AnsiInterpreter::TakeParam() {
  Params params(paramValues_);
  params.Read(ParamText);
  const std::size_t separator = ParamText.find(';');
  ParamText.erase(0, separator == std::string::npos ? separator : separator + 1);
  return params.Take();
}

void AnsiInterpreter::SelectRendition() {
  Params params(paramValues_);
  params.Read(ParamText);
  ApplyRenditions(params);
  ParamText.clear();
}

// The values in order, 0 when there is none.
[[gnu::always_inline]] inline void AnsiInterpreter::ApplyRenditions(const Params& params) {
  if (params.Count() == 0) ApplyRendition(0);
  for (int i = 0; i < params.Count(); ++i) ApplyRendition(params[i]);
}

[[gnu::always_inline]] inline void AnsiInterpreter::ApplyRendition(int16_t value) {
  if (value < 0 || value >= kRenditionValues) return;
  const Rendition& rendition = kRenditions[std::size_t(value)];
  uint8_t attr = uint8_t((console_.CurrentAttr & rendition.keep) | rendition.set);
  if (rendition.reverse) {
    const uint8_t foreground = attr & kForegroundBits;
    const uint8_t background = (attr >> kBackgroundShift) & kForegroundBits;
    attr = uint8_t((attr & kBlinkBit) | (foreground << kBackgroundShift) | background);
  }
  console_.CurrentAttr = attr;
}

// ---------------------------------------------------------------------------------------------
// Commands: the final byte of a sequence with its parameters. A byte that is no command
// abandons the sequence.

void AnsiInterpreter::RunCommand(Action action, Params& params) {
  switch (action) {
    case Action::kUp:
      CursorRow = HoldRow(CursorRow - params.TakeCount());
      CursorColumn = HoldColumn(CursorColumn);
      break;
    case Action::kDown:
      CursorRow = HoldRow(std::min(CursorRow + params.TakeCount(), kScreenRows));
      CursorColumn = HoldColumn(CursorColumn);
      break;
    case Action::kForward:
      CursorColumn = HoldColumn(CursorColumn + params.TakeCount());
      CursorRow = HoldRow(CursorRow);
      break;
    case Action::kBack:
      CursorColumn = HoldColumn(CursorColumn - params.TakeCount());
      CursorRow = HoldRow(CursorRow);
      break;
    case Action::kPosition: {
      const int row = std::min(params.TakeCount(), kScreenRows);
      const int column = std::min(params.TakeCount(), kPageColumns);
      AnsiSetCursor(uint8_t(column), uint8_t(row));
      break;
    }
    case Action::kEraseScreen: {
      // The console clears its window, the 80 x 25 cells at the top of the adapter's page.
      console_.ClearScreen();
      const uint8_t* window = console_.Machine().Bus().Video().Memory();
      if (page_.data() != window) {
        std::copy_n(window, std::min<std::size_t>(page_.size(), kScreenRows * pc::kBytesPerRow),
                    page_.data());
      }
      AnsiSetCursor(1, 1);
      break;
    }
    case Action::kEraseLine:
      for (int column = CursorColumn; column <= kPageColumns; ++column) {
        StoreCell(uint16_t(column), CursorRow, kBlank);
      }
      break;
    case Action::kSave:
      SavedColumn = uint8_t(CursorColumn);
      SavedRow = uint8_t(CursorRow);
      break;
    case Action::kRestore:
      AnsiSetCursor(uint8_t(HoldColumn(SavedColumn)), uint8_t(HoldRow(SavedRow)));
      break;
    default:
      break;
  }
}

}  // namespace ansi
