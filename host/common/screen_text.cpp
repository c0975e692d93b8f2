#include "host/common/screen_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace host {
namespace {

constexpr int kRowScanRoundsUp = pc::kCellHeight / 2;

bool IsBlankGlyph(uint8_t c) {
  return c == 0 || c == ' ' || c == 0xFF;
}

using Rgb = std::array<uint8_t, 3>;

int SquaredDistance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (size_t i = 0; i < 3; ++i) sum += (int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return sum;
}

// The xterm palette's colours 16-255: a 6 x 6 x 6 cube, then 24 greys.
constexpr std::array<uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int NearestCubeLevel(uint8_t value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

int Nearest256Colour(const Rgb& rgb) {
  const int r = NearestCubeLevel(rgb[0]);
  const int g = NearestCubeLevel(rgb[1]);
  const int b = NearestCubeLevel(rgb[2]);
  int best = 16 + 36 * r + 6 * g + b;
  int bestDistance = SquaredDistance(rgb, {kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]});
  for (int grey = 0; grey < 24; ++grey) {
    const auto level = uint8_t(8 + 10 * grey);
    const int distance = SquaredDistance(rgb, {level, level, level});
    if (distance < bestDistance) {
      best = 232 + grey;
      bestDistance = distance;
    }
  }
  return best;
}

// The SGR number of the nearest of the 16 colours, the ANSI colours standing for the text
// colours as a mode set leaves them: 30-37 and 90-97 for the foreground, 40-47
// and the bright backgrounds 100-107 for the background. The PC counts blue, green, red from
// bit 0; ANSI counts red, green, blue.
int Nearest16ColourSgr(bool foreground, const Rgb& rgb) {
  int best = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (SquaredDistance(rgb, pc::kMode3TextColoursRgb[colour]) <
        SquaredDistance(rgb, pc::kMode3TextColoursRgb[best])) {
      best = colour;
    }
  }
  const int ansi = (best & 2) | (best & 1) << 2 | (best & 4) >> 2;
  const bool bright = (best & 8) != 0;
  return (foreground ? 30 : 40) + (bright ? 60 : 0) + ansi;
}

// The SGR parameters of one colour, without the CSI and the final "m".
void AppendColourParameters(std::string& out, ColourDepth depth, bool foreground, const Rgb& rgb) {
  char text[24];
  switch (depth) {
    case ColourDepth::kTrueColour:
      std::snprintf(text, sizeof text, "%d;2;%d;%d;%d", foreground ? 38 : 48, rgb[0], rgb[1],
                    rgb[2]);
      break;
    case ColourDepth::k256Colours:
      std::snprintf(text, sizeof text, "%d;5;%d", foreground ? 38 : 48, Nearest256Colour(rgb));
      break;
    case ColourDepth::k16Colours:
      std::snprintf(text, sizeof text, "%d", Nearest16ColourSgr(foreground, rgb));
      break;
  }
  out += text;
}

void AppendMove(std::string& out, int column, int row) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  out += text;
}

constexpr uint8_t kFullBlock = 0xDB;

// A blank shows only its background, a full block only its foreground.
bool ShowsForeground(uint8_t character) {
  return !IsBlankGlyph(character);
}
bool ShowsBackground(uint8_t character) {
  return character != kFullBlock;
}

// Whether two cells look the same: the same glyph, and the same colours where they show.
bool LooksSame(const TextCell& a, const TextCell& b) {
  if (IsBlankGlyph(a.character) != IsBlankGlyph(b.character)) return false;
  if (!IsBlankGlyph(a.character) && a.character != b.character) return false;
  if (ShowsForeground(a.character) && a.foreground != b.foreground) return false;
  return !ShowsBackground(a.character) || a.background == b.background;
}

void AppendGlyph(std::string& out, uint8_t character) {
  cp437::AppendUtf8(out, IsBlankGlyph(character) ? U' ' : cp437::Cp437ToUnicode(character));
}

// The colours the terminal writes with; a colour not yet set is unknown.
struct Pen {
  bool hasForeground = false;
  bool hasBackground = false;
  Rgb foreground{};
  Rgb background{};
};

// A cell at the terminal's cursor: the colours it shows that differ from the pen's, in one SGR,
// then the glyph. The colours a cell does not show are left as they are.
void AppendCell(std::string& out, ColourDepth depth, Pen& pen, const TextCell& cell) {
  const bool foreground =
      ShowsForeground(cell.character) && (!pen.hasForeground || pen.foreground != cell.foreground);
  const bool background =
      ShowsBackground(cell.character) && (!pen.hasBackground || pen.background != cell.background);
  if (foreground || background) {
    out += "\x1b[";
    if (foreground) {
      AppendColourParameters(out, depth, true, cell.foreground);
      pen.hasForeground = true;
      pen.foreground = cell.foreground;
    }
    if (foreground && background) out += ';';
    if (background) {
      AppendColourParameters(out, depth, false, cell.background);
      pen.hasBackground = true;
      pen.background = cell.background;
    }
    out += 'm';
  }
  AppendGlyph(out, cell.character);
}

bool RowEqual(const TextScreen& a, int rowA, const TextScreen& b, int rowB) {
  return std::equal(a.cells.begin() + rowA * pc::kColumns,
                    a.cells.begin() + (rowA + 1) * pc::kColumns,
                    b.cells.begin() + rowB * pc::kColumns);
}

bool RowLooksSame(const TextScreen& a, int rowA, const TextScreen& b, int rowB) {
  return std::equal(a.cells.begin() + rowA * pc::kColumns,
                    a.cells.begin() + (rowA + 1) * pc::kColumns,
                    b.cells.begin() + rowB * pc::kColumns, LooksSame);
}

// A scroll costs a few bytes; it pays once it keeps this many rows more than drawing in place.
constexpr int kRowsWorthAScroll = 2;

// How far the picture moved by whole rows among the first `rows`: the shift for which row r of
// `after` is row r + shift of `before` for the most rows; 0 unless scrolling saves rows.
int RowShift(const TextScreen& before, const TextScreen& after, int rows) {
  const auto keptRows = [&](int shift) {
    int kept = 0;
    for (int row = std::max(0, -shift); row < std::min(rows, rows - shift); ++row) {
      kept += RowLooksSame(after, row, before, row + shift) ? 1 : 0;
    }
    return kept;
  };
  int best = 0;
  int bestKept = keptRows(0) + kRowsWorthAScroll - 1;
  for (int shift = 1 - rows; shift < rows; ++shift) {
    if (shift == 0) continue;
    const int kept = keptRows(shift);
    if (kept > bestKept) {
      best = shift;
      bestKept = kept;
    }
  }
  return best;
}

// Moves what the screen's `rows` rows on the terminal show up by `shift` rows (down when it is
// negative) inside a scroll region of those rows: index at its bottom, reverse index at its top.
// The rows that come in are cleared in the pen's background, which beside the screen must be
// the terminal's own.
void AppendScroll(std::string& out, int shift, int rows, const Placement& at, Pen& pen) {
  if (at.margins && (!pen.hasBackground || pen.background != Rgb{})) {
    out += "\x1b[49m";
    pen.hasBackground = false;
  }
  char region[24];
  std::snprintf(region, sizeof region, "\x1b[%d;%dr", at.top + 1, at.top + rows);
  out += region;
  AppendMove(out, at.left, at.top + (shift > 0 ? rows - 1 : 0));
  for (int i = 0; i < std::abs(shift); ++i)
    out += shift > 0 ? "\x1b"
                       "D"
                     : "\x1b"
                       "M";
  out += "\x1b[r";  // the whole screen again, and the cursor home
}

// Unchanged cells this few between changed ones in a row are written again rather than moved
// over, when the pen already has their colours: a move costs more.
constexpr int kCellsWorthAMove = 3;

// The terminal's cursor as an update moves it, in the screen's cells.
class Cursor {
 public:
  explicit Cursor(const Placement& at) : at_(&at) {}
  // Gets to the cell, writing again the cells in between that `fill` can give cheaply.
  template <typename Fill>
  void MoveTo(std::string& out, int column, int row, Fill fill) {
    if (row == row_ && column == column_) return;
    if (row == row_ && column > column_ && column - column_ <= kCellsWorthAMove &&
        fill(column_, column)) {
      column_ = column;
      return;
    }
    if (row == row_ && column == column_ + 1) {
      out += "\x1b[C";
    } else if (row == row_ && column > column_) {
      char text[16];
      std::snprintf(text, sizeof text, "\x1b[%dC", column - column_);
      out += text;
    } else if (at_->left == 0 && column == 0 && row == row_ + 1 && row_ >= 0) {
      out += "\r\n";
    } else {
      AppendMove(out, at_->left + column, at_->top + row);
    }
    row_ = row;
    column_ = column;
  }
  void Wrote() {
    // Writing the last column leaves the terminal's cursor in a pending-wrap state, from which
    // only a carriage return goes on as expected.
    if (++column_ == pc::kColumns) column_ = pc::kColumns + 1;
  }
  void Home() {
    row_ = at_->top == 0 && at_->left == 0 ? 0 : -1;
    column_ = 0;
  }

 private:
  const Placement* at_;
  int row_ = -1;
  int column_ = -1;
};

// The colours of a cell that show, for drawing the cells of a row that share them together.
std::pair<std::optional<Rgb>, std::optional<Rgb>> ShownColours(const TextCell& cell) {
  return {ShowsForeground(cell.character) ? std::optional(cell.foreground) : std::nullopt,
          ShowsBackground(cell.character) ? std::optional(cell.background) : std::nullopt};
}

// The changed cells of one row: from left to right, or (`byColours`) those of one set of
// colours after another, moving over the rest; a row whose colours alternate costs less so.
void AppendRow(std::string& out, const TextScreen& screen, int row, const std::vector<int>& columns,
               bool byColours, ColourDepth depth, Pen& pen, Cursor& cursor) {
  const TextCell* cells = screen.cells.data() + row * pc::kColumns;
  std::vector<bool> done(columns.size());
  for (size_t first = 0; first < columns.size(); ++first) {
    if (done[first]) continue;
    const auto colours = ShownColours(cells[columns[first]]);
    for (size_t i = first; i < columns.size(); ++i) {
      if (done[i] || (byColours && ShownColours(cells[columns[i]]) != colours)) continue;
      done[i] = true;
      cursor.MoveTo(out, columns[i], row, [&](int from, int to) {
        std::string gap;
        Pen kept = pen;
        for (int c = from; c < to; ++c) AppendCell(gap, depth, kept, cells[c]);
        if (gap.size() != size_t(to - from)) return false;  // colours, or glyphs of many bytes
        out += gap;
        return true;
      });
      AppendCell(out, depth, pen, cells[columns[i]]);
      cursor.Wrote();
    }
  }
}

}  // namespace

ColourDepth ColourDepthOf(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::kTrueColour;
  }
  if (term != nullptr && std::strstr(term, "256col") != nullptr) return ColourDepth::k256Colours;
  return ColourDepth::k16Colours;
}

ColourDepth ColourDepthOfEnvironment() {
  return ColourDepthOf(std::getenv("COLORTERM"), std::getenv("TERM"));
}

TextScreen ScreenOfFrame(const pc::Frame& frame) {
  TextScreen screen;
  const int firstRow = frame.presetRowScan >= kRowScanRoundsUp ? 1 : 0;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      const int offset = (firstRow + row) * pc::kBytesPerRow + column * 2;
      const uint8_t attr = frame.cells[offset + 1];
      const pc::CellColours colours = frame.ColoursOf(attr);
      TextCell& cell = screen.cells[row * pc::kColumns + column];
      cell.character = frame.cells[offset];
      frame.ColourRgb(colours.foreground, cell.foreground.data());
      frame.ColourRgb(colours.background, cell.background.data());
    }
  }
  int column = 0;
  int row = 0;
  if (frame.CursorShows(column, row) && row - firstRow >= 0 && row - firstRow < pc::kRows) {
    screen.cursorVisible = true;
    screen.cursorColumn = column;
    screen.cursorRow = row - firstRow;
  }
  return screen;
}

std::string ScreenUpdate(const TextScreen* before, const TextScreen& after, ColourDepth depth,
                         int rows, const Placement& at) {
  std::string out;
  const bool cursorShown = before == nullptr || before->cursorVisible;
  // What the terminal holds, once a move of the picture by whole rows has been scrolled.
  TextScreen held;
  std::array<bool, pc::kRows> known{};
  Pen pen;
  Cursor cursor(at);
  const int shift = before != nullptr ? RowShift(*before, after, rows) : 0;
  if (before != nullptr) {
    for (int row = 0; row < rows; ++row) {
      const int from = row + shift;
      if (from < 0 || from >= rows) continue;
      std::copy_n(before->cells.begin() + from * pc::kColumns, pc::kColumns,
                  held.cells.begin() + row * pc::kColumns);
      known[size_t(row)] = true;
    }
  }
  const auto unchanged = [&](int row, int column) {
    return known[size_t(row)] && LooksSame(held.cells[row * pc::kColumns + column],
                                           after.cells[row * pc::kColumns + column]);
  };
  bool drawing = false;
  std::vector<int> columns;
  for (int row = 0; row < rows; ++row) {
    columns.clear();
    for (int column = 0; column < pc::kColumns; ++column) {
      if (!unchanged(row, column)) columns.push_back(column);
    }
    if (columns.empty()) continue;
    if (!drawing) {
      // The cursor is hidden while cells are drawn, so that it is not seen jumping about.
      if (cursorShown) out += "\x1b[?25l";
      if (shift != 0) {
        AppendScroll(out, shift, rows, at, pen);
        cursor.Home();
      }
      drawing = true;
    }
    std::string inOrder;
    Pen penInOrder = pen;
    Cursor cursorInOrder = cursor;
    AppendRow(inOrder, after, row, columns, false, depth, penInOrder, cursorInOrder);
    std::string byColours;
    Pen penByColours = pen;
    Cursor cursorByColours = cursor;
    AppendRow(byColours, after, row, columns, true, depth, penByColours, cursorByColours);
    const bool grouped = byColours.size() < inOrder.size();
    out += grouped ? byColours : inOrder;
    pen = grouped ? penByColours : penInOrder;
    cursor = grouped ? cursorByColours : cursorInOrder;
  }
  const bool cursorMoved = before == nullptr || after.cursorVisible != before->cursorVisible ||
                           after.cursorColumn != before->cursorColumn ||
                           after.cursorRow != before->cursorRow;
  if (!drawing && !cursorMoved) return out;  // nothing to send at all
  if (!drawing && cursorShown && !after.cursorVisible) out += "\x1b[?25l";
  if (after.cursorVisible && after.cursorRow < rows) {
    AppendMove(out, at.left + after.cursorColumn, at.top + after.cursorRow);
    if (drawing || !cursorShown) out += "\x1b[?25h";
  }
  return out;
}

TextScreen RowsFrom(const TextScreen& screen, int firstRow) {
  TextScreen shown;
  std::copy(screen.cells.begin() + firstRow * pc::kColumns, screen.cells.end(),
            shown.cells.begin());
  shown.cursorColumn = screen.cursorColumn;
  shown.cursorRow = screen.cursorRow - firstRow;
  shown.cursorVisible = screen.cursorVisible && shown.cursorRow >= 0;
  return shown;
}

int FollowedFirstRow(const TextScreen* before, const TextScreen& after, int firstRow, int rows) {
  const int spare = pc::kRows - rows;
  if (spare <= 0) return 0;
  // The smallest move that brings rows top to bottom into view, if they fit at all.
  const auto bringIntoView = [&](int top, int bottom) {
    if (bottom - top + 1 > rows) return firstRow;
    if (top < firstRow) return top;
    if (bottom >= firstRow + rows) return bottom - rows + 1;
    return firstRow;
  };
  if (after.cursorVisible) return bringIntoView(after.cursorRow, after.cursorRow);
  if (before == nullptr) return firstRow;
  int top = -1;
  int bottom = -1;
  for (int row = 0; row < pc::kRows; ++row) {
    if (!RowEqual(*before, row, after, row)) {
      if (top < 0) top = row;
      bottom = row;
    }
  }
  return top < 0 ? firstRow : bringIntoView(top, bottom);
}

std::string ScreenLeftBehind(const TextScreen& screen, ColourDepth depth) {
  int lastRow = screen.cursorRow - 1;
  for (int row = pc::kRows - 1; row > lastRow; --row) {
    bool blank = true;
    for (int column = 0; column < pc::kColumns && blank; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
      blank = IsBlankGlyph(cell.character) && cell.background == std::array<uint8_t, 3>{};
    }
    if (!blank) {
      lastRow = row;
      break;
    }
  }
  std::string out;
  for (int row = 0; row <= lastRow; ++row) {
    int end = pc::kColumns;
    while (end > 0) {
      const TextCell& cell = screen.cells[row * pc::kColumns + end - 1];
      if (!IsBlankGlyph(cell.character) || cell.background != std::array<uint8_t, 3>{}) break;
      --end;
    }
    Pen pen;
    for (int column = 0; column < end; ++column) {
      const TextCell& cell = screen.cells[row * pc::kColumns + column];
      AppendCell(out, depth, pen, cell);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
