// BIN: video memory as it stands, a character and an attribute a cell, with no header. Its
// width comes from the SAUCE record (the file type holds half of it), else from --columns,
// else it is taken as 160 columns, the width most such art was drawn at. Its attribute bit 7
// brightens the background when the record's iCE flag says so (or --ice), as for ANSI.
#include <algorithm>

#include "pc/control_chars.h"
#include "render/formats/readers.h"

namespace host::formats {
namespace {
constexpr int kDefaultColumns = 160;
}

void PutCellRows(Bytes cells, CellPicture& picture) {
  const std::size_t rowBytes = std::size_t(picture.columns) * 2;
  const std::size_t rows = (cells.size() + rowBytes - 1) / rowBytes;
  picture.cut = rows > std::size_t(picture.RowLimit());
  picture.GrowTo(int(std::min<std::size_t>(rows, std::size_t(picture.RowLimit()))));
  const std::size_t bytes = std::min(cells.size() / 2 * 2, picture.cells.size());
  std::copy(cells.begin(), cells.begin() + std::ptrdiff_t(bytes), picture.cells.begin());
}

bool ReadBinaryText(Bytes art, const ReadContext& context, CellPicture& picture,
                    std::string& error) {
  const Sauce& sauce = context.sauce;
  int columns = kDefaultColumns;
  if (sauce.present && sauce.dataType == sauce::kBinaryText && sauce.fileType > 0) {
    columns = sauce.fileType * 2;
  } else if (context.columns > 0) {
    columns = context.columns;
  }
  // The end-of-file mark in front of a record is no half of a cell.
  if (sauce.present && art.size() % 2 == 1 && art.back() == control::kEndOfFile) {
    art = art.first(art.size() - 1);
  }
  if (art.size() < 2) {
    error = "nothing to draw";
    return false;
  }
  picture.columns = columns;
  picture.ice = sauce.Ice();
  PutCellRows(art, picture);
  return true;
}

}  // namespace host::formats
