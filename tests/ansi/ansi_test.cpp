// The ANSI interpreter through tables: byte sequences and the cells, cursor, deepest row,
// attribute and parser state they must give.
#include "ansi/ansi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "support/test_support.h"
#include "units/console.h"

namespace {

using namespace std::string_literals;

// The page holds 65536 bytes at 160 per row, which gives 409 full rows (65440 bytes) and 96 bytes
// of row 410, so that row has only its first 48 cells. The end-of-page cases rest on these
// numbers.
constexpr std::size_t kPageBytes = pc::kTextMemoryBytes;

std::string Repeat(char ch, std::size_t count) {
  return std::string(count, ch);
}

// Cells written in one row from a column on, all in one attribute.
struct Span {
  // Columns and rows count from 1, as the interpreter's cursor does. The default attribute 0x07 is
  // light grey on black.
  Span(uint16_t atColumn, uint16_t atRow, std::string cells, uint8_t inAttr = 0x07)
      : column(atColumn), row(atRow), text(std::move(cells)), attr(inAttr) {}
  uint16_t column;
  uint16_t row;
  std::string text;
  uint8_t attr;
};

// Rows first..last of blanks in an attribute, as the erase commands leave them.
std::vector<Span> BlankRows(uint16_t first, uint16_t last, uint8_t attr) {
  std::vector<Span> spans;
  // Both ends are included, and each row is a full 80 cells, so ESC[J is checked over the whole
  // width of the screen.
  for (uint16_t row = first; row <= last; ++row) spans.push_back({1, row, Repeat(' ', 80), attr});
  return spans;
}

std::vector<Span> Join(std::vector<Span> a, const std::vector<Span>& b) {
  // Order matters where spans overlap: ExpectedPage paints them in sequence, so a cell in b
  // replaces the same cell in a.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Start {
  // An empty {} in the table means a cursor already placed at column 1, row 1. A newly built
  // interpreter stands at 0, 0 instead, which a case has to ask for with {0, 0}.
  Start(uint16_t atColumn = 1, uint16_t atRow = 1, uint8_t withAttr = 0x07, uint16_t deepestRow = 0)
      : column(atColumn), row(atRow), attr(withAttr), deepest(deepestRow) {}
  uint16_t column;
  uint16_t row;
  uint8_t attr;
  // With the default 0, a case that ends at 0 shows that none of its bytes raised the mark. Cursor
  // commands, erases and tabs leave it alone, while text and line feeds raise it.
  uint16_t deepest;
};

// A case: where it starts, the bytes, and what they must give.
struct FeedCase {
  // The end attribute defaults to 0x07 and is not taken from the start, so a case that starts in
  // another colour and keeps it must name it again at the end.
  FeedCase(std::string caseName, Start from, std::string input, std::vector<Span> written,
           uint16_t endColumn, uint16_t endRow, uint16_t endDeepest, uint8_t endAttr = 0x07,
           uint8_t endState = ansi::kStateText, std::string endParam = "")
      : name(std::move(caseName)),
        start(from),
        bytes(std::move(input)),
        cells(std::move(written)),
        column(endColumn),
        row(endRow),
        deepest(endDeepest),
        attr(endAttr),
        state(endState),
        param(std::move(endParam)) {}
  std::string name;
  Start start;
  // The length counts, not a terminator, so a zero byte can be part of the input. In the table
  // such literals need the s suffix, or they would end at the zero.
  std::string bytes;
  std::vector<Span> cells;  // every cell the bytes write; the rest of the page stays 0
  uint16_t column;
  uint16_t row;
  uint16_t deepest;
  // Compared with the console's CurrentAttr, since the interpreter keeps the text attribute there
  // and not in a field of its own.
  uint8_t attr;
  uint8_t state;
  // What ParamText holds after the last byte. It is empty unless the input stops inside a
  // sequence, because a finished sequence leaves nothing behind.
  std::string param;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FeedCase. Failures then show the case name instead of a dump of the object's bytes.
void PrintTo(const FeedCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> ExpectedPage(const std::vector<Span>& spans) {
  // The page starts as zeros, so a cell the interpreter writes without a span for it shows up as a
  // difference.
  std::vector<uint8_t> page(kPageBytes, 0);
  for (const Span& span : spans) {
    for (std::size_t i = 0; i < span.text.size(); ++i) {
      // A cell is a character byte followed by its attribute byte. Column 7 of row 3 lies at 2 *
      // 160 + 6 * 2 = 332.
      const std::size_t offset =
          std::size_t(span.row - 1) * pc::kBytesPerRow + (span.column - 1 + i) * 2;
      // The checked access throws for a span that reaches past the page, so a wrong table entry
      // fails its test instead of writing outside the vector.
      page.at(offset) = uint8_t(span.text[i]);
      page.at(offset + 1) = span.attr;
    }
  }
  return page;
}

// "" when the page holds what it should, else the first cell that differs.
std::string PageDifference(const std::vector<uint8_t>& expected, const uint8_t* page) {
  for (std::size_t offset = 0; offset < kPageBytes; offset += 2) {
    if (expected[offset] != page[offset] || expected[offset + 1] != page[offset + 1]) {
      char text[128];
      // This turns the offset back into a position counted from 1: 332 gives column 332 % 160 / 2
      // + 1 = 7 and row 332 / 160 + 1 = 3.
      std::snprintf(text, sizeof text, "cell column %zu row %zu is %02X/%02X, expected %02X/%02X",
                    offset % pc::kBytesPerRow / 2 + 1, offset / pc::kBytesPerRow + 1, page[offset],
                    page[offset + 1], expected[offset], expected[offset + 1]);
      return text;
    }
  }
  return "";
}

// A fresh machine with its console; each run gets a fresh interpreter on a cleared page.
class AnsiMachine {
 public:
  pc::Machine machine;
  // Must stay below machine: members are built in the order they are declared, and the console is
  // built on the machine.
  units::Console console{machine};

  uint8_t* Page() { return machine.Bus().Video().Memory(); }

  std::unique_ptr<ansi::AnsiInterpreter> Begin(const Start& start) {
    // The machine and console outlive each run, so the page and the attribute have to be reset
    // here, or cells and colours of the previous run would leak into the next one.
    std::fill(Page(), Page() + kPageBytes, uint8_t{0});
    console.CurrentAttr = start.attr;
    auto interpreter = std::make_unique<ansi::AnsiInterpreter>(console);
    // The constructor leaves the cursor at 0, 0, where text is dropped, so the start position goes
    // in after construction. The fields are written directly, which lets a case start at rows such
    // as 411 that no cursor command reaches.
    interpreter->CursorColumn = start.column;
    interpreter->CursorRow = start.row;
    interpreter->DeepestRow = start.deepest;
    return interpreter;
  }
};

const std::vector<FeedCase>& FeedCases() {
  // Some expected values need working out. Tab stops are columns 8, 16 up to 80, and a tab at 80
  // goes to column 1 of the next row, so a row takes 11 tabs: 25 tabs use up two rows and end at
  // the third stop of row 3, column 24. The saved row keeps 8 bits, so 300 comes back as 300 - 256
  // = 44, and 256 becomes 0, which is raised to row 1. Rendition 65566 cut to 16 bits would be 30,
  // black text, so the attribute must stay 0x07.
  static const std::vector<FeedCase> cases = {
      // Text.
      {"PlainText", {}, "AB", {{1, 1, "AB", 0x07}}, 3, 1, 1},
      {"EightyCharactersWrapAndCountTheNextRow",
       {},
       Repeat('x', 80),
       {{1, 1, Repeat('x', 80)}},
       1,
       2,
       2},
      {"EightyOneCharacters",
       {},
       Repeat('x', 80) + "y",
       {{1, 1, Repeat('x', 80)}, {1, 2, "y"}},
       2,
       2,
       2},
      {"Column80OfRow25DoesNotScroll", {80, 25}, "Z", {{80, 25, "Z"}}, 1, 26, 26},
      {"ByteZeroIsAGlyph", {}, "\0"s, {{1, 1, "\0"s}}, 2, 1, 1},
      {"HighAndControlBytesAreGlyphs",
       {},
       "\x1A\x7F\xFF\x01\x1B\x1B",
       {{1, 1, "\x1A\x7F\xFF\x01"}},
       5,
       1,
       1},
      {"TextUsesCurrentAttr", {1, 1, 0x9E}, "ok", {{1, 1, "ok", 0x9E}}, 3, 1, 1, 0x9E},
      // Escape and sequence framing.
      {"EscSevenWritesNothing",
       {},
       "\x1b"
       "7",
       {},
       1,
       1,
       0},
      {"EscEscDropsBoth", {}, "\x1b\x1bx", {{1, 1, "x"}}, 2, 1, 1},
      {"SecondEscAbandonsTheSequence", {}, "\x1b[1\x1b[31m", {{1, 1, "[31m"}}, 5, 1, 1},
      {"PrivateSequenceRunsToItsFinalByte", {}, "\x1b[?7hX", {{1, 1, "X"}}, 2, 1, 1},
      {"UnknownFinalIsDropped", {}, "\x1b[6nX", {{1, 1, "X"}}, 2, 1, 1},
      {"CarriageReturnInsideASequenceIsDropped",
       {5, 1, 0x47},
       "\x1b[3\rX",
       {{5, 1, "X", 0x47}},
       6,
       1,
       1,
       0x47},
      {"SequenceLeftOpenAtTheEnd",
       {},
       "\x1b[12;3",
       {},
       1,
       1,
       0,
       0x07,
       ansi::kStateSequence,
       "12;3"},
      {"EscapeLeftOpenAtTheEnd", {}, "ab\x1b", {{1, 1, "ab"}}, 3, 1, 1, 0x07, ansi::kStateEscape},
      {"ParamTextKeeps255Characters",
       {},
       "\x1b[" + Repeat('1', 300),
       {},
       1,
       1,
       0,
       0x07,
       ansi::kStateSequence,
       Repeat('1', 255)},
      // Renditions inside text.
      {"EscMIsEscZeroM", {1, 1, 0x1E}, "\x1b[mA", {{1, 1, "A", 0x07}}, 2, 1, 1, 0x07},
      {"OneSemicolonMAppliesOnlyOne", {}, "\x1b[1;mA", {{1, 1, "A", 0x0F}}, 2, 1, 1, 0x0F},
      {"ColoursChangeMidLine",
       {},
       "a\x1b[1;33;44mb\x1b[0mc",
       {{1, 1, "a", 0x07}, {2, 1, "b", 0x1E}, {3, 1, "c", 0x07}},
       4,
       1,
       1},
      // Tabs.
      {"TabFromColumn1", {}, "\tX", {{8, 1, "X"}}, 9, 1, 1},
      {"TabFromColumn7", {7, 1}, "\t", {}, 8, 1, 0},
      {"TabFromColumn8", {8, 1}, "\t", {}, 16, 1, 0},
      {"TabFromColumn79", {79, 1}, "\t", {}, 80, 1, 0},
      {"TabFromColumn80GoesToTheNextRow", {80, 1}, "\t", {}, 1, 2, 0},
      {"TabsDoNotRaiseTheDeepestRow", {}, Repeat('\t', 25), {}, 24, 3, 0},
      // Backspace.
      {"BackspaceBlanksTheCellToTheLeft", {5, 1, 0x1F}, "\b", {{4, 1, " ", 0x1F}}, 4, 1, 1, 0x1F},
      {"BackspaceAtColumn1OfRow3", {1, 3, 0x07, 3}, "\b", {{80, 2, " "}}, 80, 2, 3},
      {"BackspaceAtColumn1OfRow1DoesNothing", {}, "\b", {}, 1, 1, 1},
      // Line ends.
      {"LineFeedTurnsTheBackgroundBlack",
       {},
       "\x1b[44mA\nB",
       {{1, 1, "A", 0x17}, {2, 2, "B", 0x07}},
       3,
       2,
       2},
      {"CarriageReturnTurnsTheBackgroundBlack",
       {},
       "\x1b[44mAB\rC",
       {{1, 1, "C", 0x07}, {2, 1, "B", 0x17}},
       2,
       1,
       1},
      {"LineFeedCountsTheNewRow", {3, 4}, "\n", {}, 3, 5, 5},
      {"VerticalTabHomesAndKeepsTheAttribute",
       {5, 3, 0x47},
       "\vX",
       {{1, 1, "X", 0x47}},
       2,
       1,
       1,
       0x47},
      {"FormFeedHomesAndTurnsTheBackgroundBlack",
       {5, 3, 0x47},
       "\fX",
       {{1, 1, "X", 0x07}},
       2,
       1,
       1},
      // Cursor commands.
      {"UpStopsAtRow1", {4, 3}, "\x1b[5A", {}, 4, 1, 0},
      {"UpZeroCountsAsOne", {4, 3}, "\x1b[0A", {}, 4, 2, 0},
      {"DownTenFromRow20", {6, 20}, "\x1b[10B", {}, 6, 25, 0},
      {"DownTenFromRow40", {6, 40, 0x07, 40}, "\x1b[10B", {}, 6, 25, 40},
      {"DownOneFromRow40MovesUp", {6, 40, 0x07, 40}, "\x1b[B", {}, 6, 25, 40},
      {"ForwardStopsAtColumn80", {78, 2}, "\x1b[5C", {}, 80, 2, 0},
      {"BackStopsAtColumn1", {3, 2}, "\x1b[5D", {}, 1, 2, 0},
      {"PositionRowAbove25", {}, "\x1b[30;40H", {}, 40, 25, 0},
      {"PositionZeroZero", {9, 9}, "\x1b[0;0H", {}, 1, 1, 0},
      {"PositionHome", {9, 9}, "\x1b[H", {}, 1, 1, 0},
      {"PositionRowOnly", {9, 9}, "\x1b[5H", {}, 1, 5, 0},
      {"PositionColumnOnly", {9, 9}, "\x1b[;5H", {}, 5, 1, 0},
      {"PositionWithFAndColumnAbove80", {}, "\x1b[5;100f", {}, 80, 5, 0},
      {"PositionThenText", {}, "\x1b[3;7Hhi", {{7, 3, "hi"}}, 9, 3, 3},
      // Erase.
      {"EraseLineFromColumn1",
       {1, 2, 0x1F},
       "\x1b[K",
       {{1, 2, Repeat(' ', 80), 0x1F}},
       1,
       2,
       0,
       0x1F},
      {"EraseLineFromColumn75",
       {75, 2, 0x1F},
       "\x1b[2K",
       {{75, 2, Repeat(' ', 6), 0x1F}},
       75,
       2,
       0,
       0x1F},
      {"EraseScreenAtRow40ClearsRows1To25Only",
       {10, 40, 0x1E, 40},
       "Z\x1b[2J",
       Join(BlankRows(1, 25, 0x1E), {{10, 40, "Z", 0x1E}}),
       1,
       1,
       40,
       0x1E},
      {"EraseScreenWithoutParameters", {10, 12}, "\x1b[J", BlankRows(1, 25, 0x07), 1, 1, 0},
      // Save and restore.
      {"RestoreBeforeAnySaveGoesHome", {10, 5}, "\x1b[u", {}, 1, 1, 0},
      {"SaveThenRestore", {10, 5}, "\x1b[s\x1b[20;70H\x1b[u", {}, 10, 5, 0},
      {"SavedRowIsKeptIn8Bits", {7, 300}, "\x1b[s\x1b[H\x1b[u", {}, 7, 44, 0},
      {"SavedRow256RestoresRow1", {7, 256}, "\x1b[s\x1b[H\x1b[u", {}, 7, 1, 0},
      // Parameters of any size.
      {"HugeUp", {4, 10}, "\x1b[99999A", {}, 4, 1, 0},
      {"HugeDown", {4, 10}, "\x1b[99999B", {}, 4, 25, 0},
      {"HugeForward", {4, 10}, "\x1b[99999C", {}, 80, 10, 0},
      {"HugeBack", {4, 10}, "\x1b[99999D", {}, 1, 10, 0},
      {"HugePosition", {}, "\x1b[99999;99999H", {}, 80, 25, 0},
      {"Param32768IsNotNegative", {4, 10}, "\x1b[32768C", {}, 80, 10, 0},
      {"HugeRenditionDoesNotWrapToAColour", {}, "\x1b[65566mA", {{1, 1, "A", 0x07}}, 2, 1, 1},
      {"ThreeHundredDigits", {4, 10}, "\x1b[" + Repeat('9', 300) + "C", {}, 80, 10, 0},
      {"LeadingZeros", {4, 10}, "\x1b[0000000000000000000005C", {}, 9, 10, 0},
      // The end of the page.
      {"Row409IsInsideThePage",
       {1, 409},
       Repeat('a', 80),
       {{1, 409, Repeat('a', 80)}},
       1,
       410,
       410},
      {"Row410KeepsItsFirst48Cells",
       {1, 410},
       Repeat('b', 50),
       {{1, 410, Repeat('b', 48)}},
       51,
       410,
       410},
      {"RowsBelowThePageAreDropped", {1, 411}, "xyz\x1b[Kq\b", {}, 4, 411, 411},
      {"BackspaceIntoThePartRowIsDropped", {1, 411}, "\b", {}, 80, 410, 410},
      {"TextFlowStopsAtRow32767", {5, 32766}, "\n\n\n" + Repeat('x', 200), {}, 45, 32767, 32767},
      {"TabFlowStopsAtRow32767", {80, 32767}, "\t", {}, 1, 32767, 0},
      // Before the cursor is placed: the cell is dropped and the cursor comes into the page.
      {"TextBeforeTheCursorIsPlaced", {0, 0}, "ab\nc", {{2, 1, "c"}}, 3, 1, 1},
      {"CommandBeforeTheCursorIsPlaced", {0, 0}, "\x1b[A", {}, 1, 1, 0},
  };
  return cases;
}

class AnsiFeedTable : public ::testing::TestWithParam<FeedCase> {
 protected:
  // GoogleTest builds a new fixture for every test, so cases share no machine. Only the split test
  // runs several times on one rig, and it relies on Begin to reset it.
  AnsiMachine rig_;

  void Check(const ansi::AnsiInterpreter& interpreter, const std::string& how) {
    const FeedCase& c = GetParam();
    // Adds the way of feeding, and the split point if there is one, to each failure message below,
    // since all three tests share these checks.
    SCOPED_TRACE(how);
    // These are EXPECTs, not ASSERTs, so one run reports the page, cursor, attribute and parser
    // state together.
    EXPECT_EQ(PageDifference(ExpectedPage(c.cells), rig_.Page()), "");
    EXPECT_EQ(interpreter.CursorColumn, c.column);
    EXPECT_EQ(interpreter.CursorRow, c.row);
    EXPECT_EQ(interpreter.DeepestRow, c.deepest);
    EXPECT_EQ(rig_.console.CurrentAttr, c.attr);
    EXPECT_EQ(interpreter.ParserState, c.state);
    EXPECT_EQ(interpreter.ParamText, c.param);
  }
};

TEST_P(AnsiFeedTable, InOnePiece) {
  auto interpreter = rig_.Begin(GetParam().start);
  interpreter->AnsiFeedText(GetParam().bytes);
  Check(*interpreter, "one piece");
}

TEST_P(AnsiFeedTable, ByteByByte) {
  auto interpreter = rig_.Begin(GetParam().start);
  // Where char is signed, 0xFF would be -1; the cast hands over the byte value 255.
  for (char ch : GetParam().bytes) interpreter->AnsiFeed(uint8_t(ch));
  Check(*interpreter, "byte by byte");
}

// Where a piece ends never changes the outcome: the parser state carries over.
TEST_P(AnsiFeedTable, InTwoPiecesSplitAnywhere) {
  const std::string& bytes = GetParam().bytes;
  // Both pieces are never empty. The four bytes of ESC[5A give splits 1 to 3, while a one-byte
  // input gives none and passes here without a check.
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    auto interpreter = rig_.Begin(GetParam().start);
    interpreter->AnsiFeedText(std::string_view(bytes).substr(0, split));
    interpreter->AnsiFeedText(std::string_view(bytes).substr(split));
    Check(*interpreter, "split at " + std::to_string(split));
    // One broken case would otherwise report again for each further split; the first split that
    // fails is enough to find it.
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiFeedTable, ::testing::ValuesIn(FeedCases()),
                         [](const ::testing::TestParamInfo<FeedCase>& caseInfo) {
                           // GoogleTest allows only letters, digits and underscores here and needs
                           // each name once, so a new case must have a unique name without spaces
                           // or dashes.
                           return caseInfo.param.name;
                         });

// ---------------------------------------------------------------------------------------------

struct RenditionCase {
  uint8_t before;
  // The text between ESC[ and m, which the test adds itself.
  std::string params;
  uint8_t after;
};

TEST(AnsiRendition, ValuesApplyInOrder) {
  // The attribute byte holds blink in bit 7, background in bits 4 to 6, bright in bit 3 and
  // foreground in bits 0 to 2. Reverse swaps the two colours, keeps blink and clears bright: 0x9F
  // becomes 0xF1, and a second 7 on 0x1F ends at 0x17, not 0x1F. A colour code replaces only its
  // own three bits, so 31 turns 0x8F into 0x8C. An empty parameter counts as 0, but a last
  // semicolon adds none: "1;" gives 0x0F, while "1;;" resets to 0x07.
  const std::vector<RenditionCase> cases = {
      {0x1E, "", 0x07},
      {0x8F, "0", 0x07},
      {0x07, "0;1;34", 0x09},
      {0x07, "1;33;44", 0x1E},
      {0x07, "1;", 0x0F},
      {0x1E, ";", 0x07},
      {0x1E, ";1", 0x0F},
      {0x07, "1;;", 0x07},
      {0x07, "5", 0x87},
      {0x1F, "7", 0x71},
      {0x1F, "7;7", 0x17},
      {0x9F, "7", 0xF1},
      {0x07, "30", 0x00},
      {0x07, "31", 0x04},
      {0x07, "32", 0x02},
      {0x07, "33", 0x06},
      {0x07, "34", 0x01},
      {0x07, "35", 0x05},
      {0x07, "36", 0x03},
      {0x07, "37", 0x07},
      {0x8F, "31", 0x8C},
      {0x07, "40", 0x07},
      {0x07, "41", 0x47},
      {0x07, "42", 0x27},
      {0x07, "43", 0x67},
      {0x07, "44", 0x17},
      {0x07, "45", 0x57},
      {0x07, "46", 0x37},
      {0x07, "47", 0x77},
      {0xFF, "42", 0xAF},
      {0x1E, "2;4;8;22;25;27;39;49;90;107;32767", 0x1E},
      {0x1E, "65566", 0x1E},
      {0x1E, "48", 0x1E},
      {0x1E, "29", 0x1E},
  };
  AnsiMachine rig;
  for (const RenditionCase& c : cases) {
    auto interpreter = rig.Begin({1, 1, c.before});
    interpreter->AnsiFeedText("\x1b[" + c.params + "m");
    EXPECT_EQ(rig.console.CurrentAttr, c.after) << "ESC[" << c.params << "m from " << int(c.before);
    // Checked for ignored values too: an unknown rendition must still end the sequence and empty
    // the parameter text, or the next bytes would be read as part of it.
    EXPECT_EQ(interpreter->ParserState, ansi::kStateText);
    EXPECT_EQ(interpreter->ParamText, "");
  }
}

struct TakeParamCase {
  std::string text;
  std::vector<int16_t> values;  // taken one after another, after which the text is empty
};

TEST(AnsiTakeParam, LeadingParameterIsRemoved) {
  // The semicolon goes with the number before it, so "5;" is used up after one call, while "1;;2"
  // gives 1, 0, 2. An empty text gives 0. Values above 32767 stop there instead of turning
  // negative.
  const std::vector<TakeParamCase> cases = {
      {"12;34", {12, 34}},
      {";5", {0, 5}},
      {"5;", {5}},
      {"", {0}},
      {"007", {7}},
      {"1;;2", {1, 0, 2}},
      {"99999", {32767}},
      {"32767;32768", {32767, 32767}},
      {Repeat('9', 255), {32767}},
  };
  AnsiMachine rig;
  for (const TakeParamCase& c : cases) {
    auto interpreter = rig.Begin({});
    // Set directly, past the parser, so that only TakeParam is under test.
    interpreter->ParamText = c.text;
    for (int16_t value : c.values) EXPECT_EQ(interpreter->TakeParam(), value) << c.text;
    EXPECT_EQ(interpreter->ParamText, "") << c.text;
  }
}

// ---------------------------------------------------------------------------------------------

TEST(AnsiInterpreter, StartStepZeroesTheState) {
  AnsiMachine rig;
  // Built without Begin, which would place the cursor and hide the zeros this test looks for.
  ansi::AnsiInterpreter interpreter(rig.console);
  EXPECT_EQ(interpreter.CursorColumn, 0);
  EXPECT_EQ(interpreter.CursorRow, 0);
  EXPECT_EQ(interpreter.DeepestRow, 0);
  EXPECT_EQ(interpreter.SavedColumn, 0);
  EXPECT_EQ(interpreter.SavedRow, 0);
  EXPECT_EQ(interpreter.ParserState, ansi::kStateText);
  EXPECT_EQ(interpreter.ParamText, "");
}

TEST(AnsiInterpreter, SetCursorDoesNotClamp) {
  AnsiMachine rig;
  auto interpreter = rig.Begin({});
  // Both values lie beyond the 80 x 25 screen. The limits belong to the cursor commands, so
  // callers of AnsiSetCursor must pass a position they mean.
  interpreter->AnsiSetCursor(200, 250);
  EXPECT_EQ(interpreter->CursorColumn, 200);
  EXPECT_EQ(interpreter->CursorRow, 250);
}

// The loader homes the cursor and zeroes DeepestRow between files but keeps the parser
// state and the saved position.
TEST(AnsiInterpreter, ParserStateAndSavedPositionCarryIntoTheNextFile) {
  AnsiMachine rig;
  auto interpreter = rig.Begin({12, 7});
  // Saves column 12, row 7, then leaves a sequence open with "1;3" as its parameter text.
  interpreter->AnsiFeedText("\x1b[s\x1b[1;3");
  interpreter->AnsiSetCursor(1, 1);
  interpreter->DeepestRow = 0;
  // The 4 joins the carried text to make "1;34", bright blue, 0x09. X then lands in the first
  // cell, and ESC[u returns to the position saved before the switch.
  interpreter->AnsiFeedText("4mX\x1b[u");
  EXPECT_EQ(rig.Page()[0], 'X');
  EXPECT_EQ(rig.Page()[1], 0x09);
  EXPECT_EQ(interpreter->CursorColumn, 12);
  EXPECT_EQ(interpreter->CursorRow, 7);
  // Only X counts, on row 1; the restore to row 7 does not raise the mark.
  EXPECT_EQ(interpreter->DeepestRow, 1);
}

TEST(AnsiInterpreter, NextLineGoesToColumn1OfTheNextRowWithoutRaisingTheDeepestRow) {
  AnsiMachine rig;
  auto interpreter = rig.Begin({37, 5, 0x47, 5});
  interpreter->AnsiNextLine();
  EXPECT_EQ(interpreter->CursorColumn, 1);
  EXPECT_EQ(interpreter->CursorRow, 6);
  EXPECT_EQ(interpreter->DeepestRow, 5);
  // A line feed in the text turns the background black, but AnsiNextLine must not, so the two are
  // not interchangeable.
  EXPECT_EQ(rig.console.CurrentAttr, 0x47);  // a background carries across the loader's line end
  // At the last row the call must stay there, not count on past the limit.
  interpreter->CursorRow = ansi::kMaxCursorRow;
  interpreter->AnsiNextLine();
  EXPECT_EQ(interpreter->CursorRow, ansi::kMaxCursorRow);
}

// A sound port sink that records every change of the speaker.
class SpeakerLog : public pc::SoundPorts {
 public:
  struct Change {
    pc::Dots at;
    uint32_t hz;
  };
  std::vector<Change> changes;
  void SpeakerChanged(pc::Dots at, const pc::Speaker& speaker) override {
    // Copies the time and tone at once, because the speaker is passed by reference and changes
    // later. A silent speaker is logged as 0 Hz.
    changes.push_back({at, speaker.ToneHz()});
  }
};

TEST(AnsiInterpreter, BellSounds2000HzFor75MsAndWritesNothing) {
  testing_support::TempDir dir;
  AnsiMachine rig;
  SpeakerLog speaker;
  rig.machine.Bus().SetSoundPorts(&speaker);
  ASSERT_TRUE(rig.machine.EventTrace().Open((dir / "trace.txt").string()));
  auto interpreter = rig.Begin({5, 3, 0x1E, 2});
  interpreter->AnsiFeedText("\a");
  // Closed before the file is read below, so that everything traced has been written out.
  rig.machine.EventTrace().Close();
  // The bus holds a plain pointer, and speaker is destroyed before rig, so it is detached while it
  // still exists.
  rig.machine.Bus().SetSoundPorts(nullptr);

  // An ASSERT, because the lines below index both entries: one for the tone starting and one for
  // it stopping.
  ASSERT_EQ(speaker.changes.size(), 2u);
  // The PIT divides 1193182 Hz by a whole number: 2000 Hz comes out within a few hertz.
  EXPECT_NEAR(double(speaker.changes[0].hz), 2000.0, 5.0);
  EXPECT_EQ(speaker.changes[1].hz, 0u);
  const pc::Dots lasted = speaker.changes[1].at - speaker.changes[0].at;
  EXPECT_GE(lasted, pc::MillisecondsToDots(75));
  EXPECT_LT(lasted, pc::MillisecondsToDots(76));

  const std::string trace = testing_support::ReadFile(dir / "trace.txt");
  // This pattern also matches " tone off", so the comparison below makes sure that the first tone
  // event in the trace is a start.
  const std::size_t on = trace.find(" tone ");
  const std::size_t off = trace.find(" tone off");
  ASSERT_NE(on, std::string::npos) << trace;
  EXPECT_NE(trace.compare(on, 9, " tone off"), 0) << trace;
  EXPECT_NE(off, std::string::npos) << trace;
  EXPECT_LT(on, off);

  EXPECT_EQ(PageDifference(ExpectedPage({}), rig.Page()), "");
  EXPECT_EQ(interpreter->CursorColumn, 5);
  EXPECT_EQ(interpreter->CursorRow, 3);
  EXPECT_EQ(interpreter->DeepestRow, 3);  // a byte of the text writer counts the cursor's row
  EXPECT_EQ(rig.console.CurrentAttr, 0x1E);
}

// Everything the adapter keeps beside its text memory, less the cursor location the console
// moves on ESC[J.
struct AdapterState {
  std::vector<uint8_t> crtc;
  std::array<uint8_t, 16> palette;
  std::array<uint8_t, pc::kDacEntries * 3> dac;
  std::array<uint8_t, pc::kFontBytes> font;
  // Compares member by member, so a single changed register, colour or font byte makes two
  // snapshots unequal.
  bool operator==(const AdapterState&) const = default;
};

AdapterState Snapshot(const pc::VideoAdapter& video) {
  AdapterState state{{}, video.Palette(), video.Dac(), video.Font()};
  for (uint8_t index = 0; index < pc::kCrtcRegisterCount; ++index) {
    // Both halves of the cursor location are left out, since the console may move it without the
    // text having run over into the adapter's other state.
    if (index != pc::kCrtcCursorHigh && index != pc::kCrtcCursorLow) {
      state.crtc.push_back(video.Crtc(index));
    }
  }
  return state;
}

TEST(AnsiInterpreter, TextFillsThePageAndNothingBeyondIt) {
  AnsiMachine rig;
  auto interpreter = rig.Begin({1, 1, 0x1E});
  const AdapterState before = Snapshot(rig.machine.Bus().Video());
  // 500 rows of text, then erase-line and backspace below the page.
  interpreter->AnsiFeedText(Repeat('#', 80 * 500) + "\x1b[K\b\b");
  EXPECT_EQ(interpreter->CursorRow, 500);
  EXPECT_EQ(interpreter->CursorColumn, 79);
  EXPECT_EQ(interpreter->DeepestRow, 501);
  for (std::size_t offset = 0; offset < kPageBytes; offset += 2) {
    // An ASSERT stops at the first wrong cell; an EXPECT could report up to 32768 of them.
    ASSERT_EQ(rig.Page()[offset], '#') << offset;
    ASSERT_EQ(rig.Page()[offset + 1], 0x1E) << offset;
  }
  EXPECT_TRUE(Snapshot(rig.machine.Bus().Video()) == before);
}

TEST(AnsiInterpreter, TenMegabytesOfLineFeedsKeepTheRowInRange) {
  AnsiMachine rig;
  auto interpreter = rig.Begin({1, 1});
  const AdapterState before = Snapshot(rig.machine.Bus().Video());
  // 10485760 is exactly 160 * 65536, so a 16-bit row that wrapped would be back at row 1 and start
  // writing into the page again. The row has to stop at kMaxCursorRow.
  const std::string lineFeeds = Repeat('\n', 10 * 1024 * 1024);
  interpreter->AnsiFeedText(lineFeeds);
  EXPECT_EQ(interpreter->CursorRow, ansi::kMaxCursorRow);
  EXPECT_EQ(interpreter->DeepestRow, ansi::kMaxCursorRow);
  // Line feeds keep the column, so the 5 and 3 characters lead from column 1 to 9. They fall below
  // the page and are dropped. ESC[B then limits the row to the 25-row screen, which moves the
  // cursor up.
  interpreter->AnsiFeedText("after\x1b[Kall\x1b[B");
  EXPECT_EQ(interpreter->CursorRow, 25);
  EXPECT_EQ(interpreter->CursorColumn, 9);
  EXPECT_EQ(PageDifference(ExpectedPage({}), rig.Page()), "");
  EXPECT_TRUE(Snapshot(rig.machine.Bus().Video()) == before);
}

// A page deeper than the adapter's takes the rows past 410; a cell past its end is dropped.
TEST(AnsiInterpreter, WritesIntoAPageItIsGiven) {
  AnsiMachine rig;
  constexpr std::size_t kRows = 600;
  std::vector<uint8_t> page(kRows * pc::kBytesPerRow - 2, 0);  // the last cell is missing
  // The second argument is the page to write to, with its size. The vector must outlive the
  // interpreter and must not be resized while it is in use.
  ansi::AnsiInterpreter interpreter(rig.console, {page.data(), page.size()});
  // Taken before any text is fed, to prove at the end that nothing reached the adapter's own
  // memory.
  const std::vector<uint8_t> adapterBefore(rig.Page(), rig.Page() + kPageBytes);
  interpreter.AnsiSetCursor(79, 1);
  interpreter.AnsiFeedText("ab");
  interpreter.CursorRow = 500;
  interpreter.CursorColumn = 3;
  // x fills column 3, and the erase then blanks columns 4 to 80. The page began as zeros, so a
  // space there can only come from the erase.
  interpreter.AnsiFeedText("x\x1b[K");
  interpreter.CursorRow = kRows;
  interpreter.CursorColumn = 79;
  // y takes the last cell that exists, and z falls on the missing one. The cell is dropped, but
  // the cursor still advances and wraps to row 601, which counts as the deepest.
  interpreter.AnsiFeedText("yz");
  // Returns the character byte only; column and row count from 1. Column 80 of row 600 must not be
  // asked for, as it lies past the end of the vector.
  const auto cell = [&](std::size_t column, std::size_t row) {
    return page[(row - 1) * pc::kBytesPerRow + (column - 1) * 2];
  };
  EXPECT_EQ(cell(79, 1), 'a');
  EXPECT_EQ(cell(80, 1), 'b');
  EXPECT_EQ(cell(3, 500), 'x');
  EXPECT_EQ(cell(4, 500), ' ');
  EXPECT_EQ(cell(80, 500), ' ');
  EXPECT_EQ(cell(79, kRows), 'y');
  EXPECT_EQ(interpreter.CursorColumn, 1);
  EXPECT_EQ(interpreter.DeepestRow, kRows + 1);
  EXPECT_TRUE(std::vector<uint8_t>(rig.Page(), rig.Page() + kPageBytes) == adapterBefore);
}

}  // namespace
