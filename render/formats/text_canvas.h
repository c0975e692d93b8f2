#pragma once
// A cursor writing cells into a picture as a screen of `columns` would: a line wraps at its
// end, and the picture grows as deep as the cursor goes, up to its row limit.
#include "render/formats/cell_picture.h"

namespace host::formats {

class TextCanvas {
 public:
  explicit TextCanvas(CellPicture& picture) : picture_(picture) {}

  void Put(uint8_t code);
  void LineStart() { column_ = 0; }
  void LineDown();
  void MoveTo(int column, int row);
  void MoveToColumn(int column);
  // Every cell blank again, the cursor at the top left.
  void Clear();
  // The colours of the cells put from now on; foreground and background of their own for a
  // true-colour picture.
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  void SetForeground(pc::Rgb colour) { foreground_ = colour; }
  void SetBackground(pc::Rgb colour) { background_ = colour; }
  int Column() const { return column_; }

 private:
  CellPicture& picture_;
  int column_ = 0;
  int row_ = 0;
  uint8_t attribute_ = 0x07;
  pc::Rgb foreground_{0xAA, 0xAA, 0xAA};
  pc::Rgb background_{0, 0, 0};
};

// Carries out a line end or a tab, as a DOS screen does; false for any other byte.
bool MoveForControl(uint8_t byte, TextCanvas& canvas);

}  // namespace host::formats
