#pragma once
// What both fuzz targets check: the interpreter's invariants, its state, and that nothing of
// the adapter beside the page changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ansi/ansi.h"
#include "pc/control_chars.h"
#include "pc/video.h"

namespace fuzz {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCr = control::kCarriageReturn;
constexpr uint8_t kLf = control::kLineFeed;
constexpr uint8_t kFf = control::kFormFeed;
constexpr uint8_t kEof = control::kEndOfFile;
constexpr uint8_t kEsc = control::kEscape;
constexpr uint8_t kTab = control::kTab;

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// What must hold of the interpreter after every byte; the cursor's bounds once it is placed.
inline void CheckInterpreter(const ansi::AnsiInterpreter& a, bool columnPlaced = true,
                             bool rowPlaced = true) {
  if (columnPlaced) {
    Require(a.CursorColumn >= 1 && a.CursorColumn <= ansi::kPageColumns, "column in 1..80");
  }
  if (rowPlaced) Require(a.CursorRow >= 1, "row at least 1");
  Require(a.CursorRow <= ansi::kMaxCursorRow, "row held to 32767");
  Require(a.DeepestRow <= ansi::kMaxCursorRow, "deepest row held to 32767");
  Require(a.ParserState <= ansi::kStateSequence, "parser state 0, 1 or 2");
  Require(a.ParamText.size() <= ansi::kParamTextMax, "parameter text at most 255");
  Require(a.ParserState == ansi::kStateSequence || a.ParamText.empty(),
          "parameter text empty outside a sequence");
  for (char ch : a.ParamText) {
    Require((ch >= '0' && ch <= '9') || ch == ';', "parameter text of digits and ';'");
  }
}

// Everything the adapter keeps beside its text memory, less the cursor location that the
// console moves on ESC[J.
inline std::vector<uint8_t> AdapterState(const pc::VideoAdapter& video) {
  std::vector<uint8_t> state;
  for (uint8_t index = 0; index < pc::kCrtcRegisterCount; ++index) {
    if (index != pc::kCrtcCursorHigh && index != pc::kCrtcCursorLow) {
      state.push_back(video.Crtc(index));
    }
  }
  state.insert(state.end(), video.Palette().begin(), video.Palette().end());
  state.insert(state.end(), video.Dac().begin(), video.Dac().end());
  state.insert(state.end(), video.Font().begin(), video.Font().end());
  return state;
}

inline bool SameState(const ansi::AnsiInterpreter& a, const ansi::AnsiInterpreter& b) {
  return a.CursorColumn == b.CursorColumn && a.CursorRow == b.CursorRow &&
         a.DeepestRow == b.DeepestRow && a.SavedColumn == b.SavedColumn &&
         a.SavedRow == b.SavedRow && a.ParserState == b.ParserState && a.ParamText == b.ParamText;
}

}  // namespace fuzz
