#pragma once
// The ANSI interpreter: turns CP437 text mixed with ANSI escape sequences into cells of the
// colour text page. It keeps a cursor of its own, separate from the console's, lets text flow
// down the page without ever scrolling, and records the deepest row the text reached. Its
// attribute is the console's CurrentAttr; it keeps none of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "units/console.h"

namespace ansi {

constexpr int kPageColumns = 80;
constexpr int kScreenRows = 25;  // the down and position commands hold the row to these
constexpr std::size_t kParamTextMax = 255;
// Text flow stops raising the cursor here, so the row never wraps in 16 bits and stays a
// positive signed 16-bit number for the clamps of the cursor commands.
constexpr uint16_t kMaxCursorRow = 32767;

// Values of ParserState.
enum ParserStates : uint8_t { kStateText = 0, kStateEscape = 1, kStateSequence = 2 };
constexpr int kParserStateCount = 3;

// What a byte does in a parser state; the table lives in ansi.cpp.
enum class Action : uint8_t;
class Params;

class AnsiInterpreter {
 public:
  // The module's start step: all state zero, the page the adapter's text memory. The console
  // must have started already.
  explicit AnsiInterpreter(units::Console& console);
  // The same, writing into a page of its own instead of the adapter's text memory: rows of
  // 80 cells from its first byte, a cell past its end dropped. J clears the console's window
  // as ever and shows the result at the top of this page too.
  AnsiInterpreter(units::Console& console, std::span<uint8_t> page);
  AnsiInterpreter(const AnsiInterpreter&) = delete;
  AnsiInterpreter& operator=(const AnsiInterpreter&) = delete;

  // Module state, read and written by the art loader and the scroller.
  uint16_t CursorColumn = 0;  // 1..80 once placed
  uint16_t CursorRow = 0;     // 1-based row of the page; text flow raises it up to kMaxCursorRow
  uint16_t DeepestRow = 0;    // the deepest row a byte of text reached
  uint8_t SavedColumn = 0;    // written by ESC[s, read by ESC[u
  uint8_t SavedRow = 0;
  uint8_t ParserState = kStateText;
  std::string ParamText;  // digits and ";" of the sequence being read, at most 255

  // Sets the cursor, no clamping.
  void AnsiSetCursor(uint8_t column, uint8_t row);
  // Handles one byte.
  void AnsiFeed(uint8_t ch);
  // Feeds the bytes of a piece in order; the parser state carries over to the next piece.
  void AnsiFeedText(std::string_view text);
  // The loader's line end: column 1 of the next row, the row held to kMaxCursorRow.
  void AnsiNextLine();

  // Removes the leading parameter from ParamText and returns it (0..32767).
  int16_t TakeParam();
  // Applies the rendition values of ParamText to CurrentAttr.
  void SelectRendition();
  void ResetParser();

 private:
  [[gnu::noinline]] void WriteGlyph(uint8_t ch);
  [[gnu::noinline]] void ParseByte(uint8_t ch);
  void Parse(const uint8_t* next, const uint8_t* end);
  const uint8_t* ParseText(const uint8_t* next, const uint8_t* end);
  const uint8_t* ParseEscape(const uint8_t* next, const uint8_t* end);
  const uint8_t* ParseSequence(const uint8_t* next, const uint8_t* end);
  void AppendParams(std::string_view run);

  void Control(Action action);
  struct GlyphCursor {
    std::size_t column, row, deepest;
  };
  std::size_t WriteGlyphsInRow(GlyphCursor& cursor, const uint8_t* next, std::size_t count,
                               uint8_t attr);
  const uint8_t* WriteGlyphs(const uint8_t* next, const uint8_t* end);
  void RunCommand(Action action, Params& params);
  void ApplyRenditions(const Params& params);
  void ApplyRendition(int16_t value);
  void Tab();
  void Backspace();
  void NextRow();
  void RaiseDeepestRow();
  void StoreCell(uint16_t column, uint16_t row, uint8_t ch);
  std::size_t StorableCells(uint16_t column, uint16_t row) const;

  units::Console& console_;
  std::span<uint8_t> page_;  // the adapter's text memory, or a page of its own
  std::size_t fullPageRows_;
  std::array<int16_t, kParamTextMax + 1> paramValues_;  // the values of the sequence at hand
};

}  // namespace ansi
