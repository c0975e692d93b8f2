// The ANSI interpreter.
//
// Decisions where the behaviour is left to us:
// - The page is the adapter's 64 KiB of text memory: 409 full rows and the first 48 cells of
//   row 410. Pictures of 255 rows and the rows a last piece wraps into are kept whole. A cell
//   that lies outside the page (row 0, a column outside 1..80, or past the 64 KiB) is dropped:
//   the cursor moves on as if it had been written, and nothing outside the page is touched.
//   A host that wants whole pictures of any depth hands in a deeper page of its own.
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
// - The constructor is the module's start step: it sets PageSegment to B800h.
// - Renditions change CurrentAttr directly, bit for bit as the console's SetForeground,
//   SetBackground, HighIntensity and LowIntensity would, from one table of masks.
// - AnsiNextLine is the loader's line end (column 1, the row raised and held as text flow
//   holds it), so that the loader's own line ends cannot wrap the row either.
#include "ansi/ansi.h"

#include <algorithm>
#include <array>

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

constexpr uint8_t kEsc = 27;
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
  text[kEsc] = Action::kEscape;
  text[9] = Action::kTab;
  text[7] = Action::kBell;
  text[8] = Action::kBackspace;
  text[10] = Action::kLineFeed;
  text[11] = Action::kVerticalTab;
  text[12] = Action::kFormFeed;
  text[13] = Action::kCarriageReturn;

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

// Reads the parameter that starts at text[next]: the characters up to the next ";" or the end
// (none give 0), larger numbers held at 32767. Moves next past them and that ";".
int16_t ReadParam(std::string_view text, std::size_t& next) {
  int value = 0;
  for (; next < text.size() && text[next] != ';'; ++next) {
    const char ch = text[next];
    // Only digits are ever stored; anything else put there from outside counts for nothing.
    if (ch >= '0' && ch <= '9') value = std::min(value * 10 + (ch - '0'), kParamMax);
  }
  if (next < text.size()) ++next;  // the ";"
  return int16_t(value);
}

}  // namespace

AnsiInterpreter::AnsiInterpreter(units::Console& console)
    : AnsiInterpreter(console, {console.Machine().Video().Memory(), pc::kTextMemoryBytes}) {}

AnsiInterpreter::AnsiInterpreter(units::Console& console, std::span<uint8_t> page)
    : PageSegment(kColourTextSegment),
      console_(console),
      page_(page.data()),
      pageBytes_(page.size()),
      fullPageRows_(page.size() / pc::kBytesPerRow) {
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

// Runs of glyphs, whole sequences and runs of parameter characters take fast paths; every
// other byte, and whatever a fast path leaves, goes through AnsiFeed.
void AnsiInterpreter::AnsiFeedText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t count = text.size();
  std::size_t done = 0;
  while (done < count) {
    const uint8_t ch = bytes[done];
    std::size_t taken = 0;
    if (ParserState == kStateText) {
      if (IsGlyph(ch)) {
        taken = WriteGlyphRun(bytes + done, count - done);
      } else if (ch == kEsc) {
        taken = FeedSequence(bytes + done, count - done);
      }
    } else if (ParserState == kStateSequence && IsParamChar(ch)) {
      taken = AppendParamRun(bytes + done, count - done);
    }
    if (taken == 0) {
      AnsiFeed(ch);
      taken = 1;
    }
    done += taken;
  }
}

void AnsiInterpreter::AnsiFeed(uint8_t ch) {
  // A state stored from outside that is none of the three reads as text.
  const int state = ParserState < kParserStateCount ? int{ParserState} : int{kStateText};
  const Action action = kActions[state][ch];
  switch (action) {
    case Action::kEscape:
      ParserState = kStateEscape;
      return;
    case Action::kTab:
      Tab();
      return;
    case Action::kEnterSequence:
      ParserState = kStateSequence;
      ParamText.clear();
      return;
    case Action::kDropAfterEscape:
      ParserState = kStateText;
      return;
    case Action::kParam:
      if (ParamText.size() < kParamTextMax) ParamText.push_back(char(ch));
      return;
    case Action::kPrivate:
      return;
    default:
      break;
  }
  if (StateOf(action) == kStateText) {
    TextWriter(action, ch);
  } else {
    RunCommand(action);
    ResetParser();
  }
}

// ---------------------------------------------------------------------------------------------
// Text writer

// Every byte of text state but ESC and TAB; after each, DeepestRow counts the cursor's row.
void AnsiInterpreter::TextWriter(Action action, uint8_t ch) {
  switch (action) {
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
      WriteGlyph(ch);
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
  const uint32_t offset = uint32_t(row - 1) * pc::kBytesPerRow + uint32_t(column - 1) * 2;
  if (offset >= pageBytes_) return 0;
  const std::size_t inRow = std::size_t(kPageColumns + 1 - column);
  return std::min(inRow, (pageBytes_ - offset) / 2);
}

void AnsiInterpreter::StoreCell(uint16_t column, uint16_t row, uint8_t ch) {
  if (StorableCells(column, row) == 0) return;
  uint8_t* cell = page_ + std::size_t(row - 1) * pc::kBytesPerRow + std::size_t(column - 1) * 2;
  cell[0] = ch;
  cell[1] = console_.CurrentAttr;
}

void AnsiInterpreter::WriteGlyph(uint8_t ch) {
  StoreCell(CursorColumn, CursorRow, ch);
  ++CursorColumn;
  if (CursorColumn > kPageColumns) {
    CursorColumn = 1;
    NextRow();
  }
}

// The hot path: a run of glyphs, written a row at a time. Returns the bytes it took. The
// cursor is kept in locals, since the cell stores could alias the members.
std::size_t AnsiInterpreter::WriteGlyphRun(const uint8_t* bytes, std::size_t count) {
  if (CursorColumn < 1 || CursorColumn > kPageColumns) {
    // A cursor that was never placed: one cell the careful way, which brings it back.
    WriteGlyph(bytes[0]);
    RaiseDeepestRow();
    return 1;
  }
  const uint8_t attr = console_.CurrentAttr;
  uint8_t* const page = page_;
  const std::size_t fullRows = fullPageRows_;
  std::size_t column = CursorColumn;
  std::size_t row = CursorRow;
  std::size_t deepest = DeepestRow;
  std::size_t done = 0;
  while (done < count && IsGlyph(bytes[done])) {
    const std::size_t room = std::min(kPageColumns + 1 - column, count - done);
    const uint8_t* glyphs = bytes + done;
    std::size_t n = 0;
    if (row >= 1 && row <= fullRows) {
      uint8_t* cell = page + (row - 1) * pc::kBytesPerRow + (column - 1) * 2;
      for (; n < room && IsGlyph(glyphs[n]); ++n) {
        cell[2 * n] = glyphs[n];
        cell[2 * n + 1] = attr;
      }
    } else {
      for (; n < room && IsGlyph(glyphs[n]); ++n) {
        StoreCell(uint16_t(column + n), uint16_t(row), glyphs[n]);
      }
    }
    done += n;
    column += n;
    if (column > kPageColumns) {
      column = 1;
      row = std::min<std::size_t>(row + 1, kMaxCursorRow);
    }
    deepest = std::max(deepest, row);
  }
  CursorColumn = uint16_t(column);
  CursorRow = uint16_t(row);
  DeepestRow = uint16_t(deepest);
  return done;
}

// A whole control sequence at the start of a piece, ESC "[" digits and ";" and the byte after
// them, handled at once with the effect it has byte by byte. Returns the bytes it took, or 0
// when the sequence does not lie whole in the piece, which then goes a byte at a time.
std::size_t AnsiInterpreter::FeedSequence(const uint8_t* bytes, std::size_t count) {
  constexpr std::size_t kParamStart = 2;
  if (count <= kParamStart || bytes[1] != '[') return 0;
  std::size_t end = kParamStart;
  while (end < count && IsParamChar(bytes[end])) ++end;
  if (end == count || end - kParamStart > kParamTextMax) return 0;
  const std::string_view params(reinterpret_cast<const char*>(bytes + kParamStart),
                                end - kParamStart);
  if (kActions[kStateSequence][bytes[end]] == Action::kRendition) {
    ApplyRenditions(params);
    ResetParser();
  } else {
    ParamText.assign(params);
    ParserState = kStateSequence;
    AnsiFeed(bytes[end]);
  }
  return end + 1;
}

// Digits and ";" of a sequence, as many as come; ParamText keeps the first 255.
std::size_t AnsiInterpreter::AppendParamRun(const uint8_t* bytes, std::size_t count) {
  std::size_t n = 0;
  while (n < count && IsParamChar(bytes[n])) ++n;
  const std::size_t kept = std::min(n, kParamTextMax - std::min(kParamTextMax, ParamText.size()));
  ParamText.append(reinterpret_cast<const char*>(bytes), kept);
  return n;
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
  std::size_t next = 0;
  const int16_t value = ReadParam(ParamText, next);
  ParamText.erase(0, next);
  return value;
}

void AnsiInterpreter::SelectRendition() {
  ApplyRenditions(ParamText);
  ParamText.clear();
}

// The values of a parameter text in order, "0" when it is empty: the same as taking them
// with TakeParam until the text is empty, without moving the text each time.
void AnsiInterpreter::ApplyRenditions(std::string_view params) {
  if (params.empty()) {
    ApplyRendition(0);
    return;
  }
  std::size_t next = 0;
  while (next < params.size()) ApplyRendition(ReadParam(params, next));
}

void AnsiInterpreter::ApplyRendition(int16_t value) {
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
// Cursor and erase commands. A parameter of 0 counts as 1.

// The final byte of a sequence; any byte that is not a command abandons the sequence.
void AnsiInterpreter::RunCommand(Action action) {
  switch (action) {
    case Action::kUp:
      CursorUp();
      break;
    case Action::kDown:
      CursorDown();
      break;
    case Action::kForward:
      CursorForward();
      break;
    case Action::kBack:
      CursorBack();
      break;
    case Action::kPosition:
      CursorPosition();
      break;
    case Action::kEraseScreen:
      EraseScreen();
      break;
    case Action::kEraseLine:
      EraseLine();
      break;
    case Action::kRendition:
      SelectRendition();
      break;
    case Action::kSave:
      SaveCursor();
      break;
    case Action::kRestore:
      RestoreCursor();
      break;
    default:
      break;
  }
}

namespace {
int CountParam(int16_t value) {
  return value == 0 ? 1 : value;
}
uint16_t HoldColumn(int column) {
  return uint16_t(std::clamp(column, 1, kPageColumns));
}
uint16_t HoldRow(int row) {
  return uint16_t(std::max(row, 1));
}
}  // namespace

void AnsiInterpreter::CursorUp() {
  CursorRow = HoldRow(CursorRow - CountParam(TakeParam()));
  CursorColumn = HoldColumn(CursorColumn);
}

void AnsiInterpreter::CursorDown() {
  CursorRow = HoldRow(std::min(CursorRow + CountParam(TakeParam()), kScreenRows));
  CursorColumn = HoldColumn(CursorColumn);
}

void AnsiInterpreter::CursorForward() {
  CursorColumn = HoldColumn(CursorColumn + CountParam(TakeParam()));
  CursorRow = HoldRow(CursorRow);
}

void AnsiInterpreter::CursorBack() {
  CursorColumn = HoldColumn(CursorColumn - CountParam(TakeParam()));
  CursorRow = HoldRow(CursorRow);
}

void AnsiInterpreter::CursorPosition() {
  const int row = std::min(CountParam(TakeParam()), kScreenRows);
  const int column = std::min(CountParam(TakeParam()), kPageColumns);
  AnsiSetCursor(uint8_t(column), uint8_t(row));
}

// The console clears its window, the 80 x 25 cells at the top of the page.
void AnsiInterpreter::EraseScreen() {
  console_.ClearScreen();
  const uint8_t* window = console_.Machine().Video().Memory();
  if (page_ != window) {
    std::copy_n(window, std::min<std::size_t>(pageBytes_, kScreenRows * pc::kBytesPerRow), page_);
  }
  AnsiSetCursor(1, 1);
}

void AnsiInterpreter::EraseLine() {
  for (int column = CursorColumn; column <= kPageColumns; ++column) {
    StoreCell(uint16_t(column), CursorRow, kBlank);
  }
}

void AnsiInterpreter::SaveCursor() {
  SavedColumn = uint8_t(CursorColumn);
  SavedRow = uint8_t(CursorRow);
}

void AnsiInterpreter::RestoreCursor() {
  AnsiSetCursor(uint8_t(HoldColumn(SavedColumn)), uint8_t(HoldRow(SavedRow)));
}

}  // namespace ansi
