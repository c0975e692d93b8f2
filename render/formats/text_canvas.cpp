/*
 * Keeps a cursor over a CellPicture and writes character and attribute pairs where it stands.
 * Moving only changes the cursor; Put alone grows the picture, so rows reached but never written
 * after are not added.
 */
#include "render/formats/text_canvas.h"

#include <algorithm>

#include "pc/control_chars.h"

namespace host::formats {

void TextCanvas::Put(uint8_t code) {
  // The wrap waits for the next glyph: a full 80-column line followed by a line end leaves no
  // blank row.
  if (column_ >= picture_.columns) {
    column_ = 0;
    LineDown();
  }
  if (row_ >= picture_.RowLimit()) {
    picture_.cut = true;
    return;
  }
  picture_.GrowTo(row_ + 1);
  const std::size_t cell = std::size_t(row_) * std::size_t(picture_.columns) + std::size_t(column_);
  picture_.cells[cell * 2] = code;
  picture_.cells[cell * 2 + 1] = attribute_;
  if (picture_.TrueColour()) {
    picture_.foreground[cell] = foreground_;
    picture_.background[cell] = background_;
  }
  ++column_;
}

void TextCanvas::LineDown() {
  // The cursor may rest one row past the last, at the limit itself, where the next Put marks the
  // picture as cut.
  if (row_ < picture_.RowLimit()) ++row_;
}

void TextCanvas::MoveTo(int column, int row) {
  column_ = std::clamp(column, 0, picture_.columns - 1);
  row_ = std::clamp(row, 0, picture_.RowLimit());
}

void TextCanvas::MoveToColumn(int column) {
  column_ = std::clamp(column, 0, picture_.columns - 1);
}

void TextCanvas::Clear() {
  picture_.rows = 0;
  picture_.cells.clear();
  picture_.foreground.clear();
  picture_.background.clear();
  column_ = 0;
  row_ = 0;
}

bool MoveForControl(uint8_t byte, TextCanvas& canvas) {
  constexpr int kTabStop = 8;
  if (byte == control::kCarriageReturn) {
    canvas.LineStart();
  } else if (byte == control::kLineFeed) {
    canvas.LineStart();
    canvas.LineDown();
  } else if (byte == control::kTab) {
    const int stop = (canvas.Column() / kTabStop + 1) * kTabStop;
    while (canvas.Column() < stop) canvas.Put(' ');
  } else {
    return false;
  }
  return true;
}

}  // namespace host::formats
