// iCE Draw (IDF): a 12-byte header (04h "1.4", then the window x1, y1, x2, y2 as words), the
// cells, then a font of 256 8x16 glyphs and 16 6-bit RGB triples at the end. In the cells the
// word 0401h starts a run: a count (its low byte counts; a run never passes a line), then the
// cell to repeat.
#include <algorithm>

#include "render/formats/readers.h"

namespace host::formats {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kFontBytes = std::size_t(kGlyphs) * 16;
constexpr std::size_t kPaletteBytes = 48;
constexpr uint8_t kRunCharacter = 0x01;
constexpr uint8_t kRunAttribute = 0x04;
constexpr std::size_t kRunBytes = 6;

}  // namespace

bool ReadIceDraw(Bytes art, const ReadContext&, CellPicture& picture, std::string& error) {
  if (art.size() < kHeaderBytes + kFontBytes + kPaletteBytes) {
    error = "an iCE Draw file too short for its font and palette";
    return false;
  }
  const int x1 = LittleWord(art, 4);
  const int x2 = LittleWord(art, 8);
  const int columns = x2 >= x1 ? x2 - x1 + 1 : pc::kColumns;
  const std::size_t fontAt = art.size() - kFontBytes - kPaletteBytes;
  const std::size_t paletteAt = art.size() - kPaletteBytes;
  picture.font.assign(art.begin() + std::ptrdiff_t(fontAt),
                      art.begin() + std::ptrdiff_t(paletteAt));
  picture.glyphHeight = 16;
  pc::Colours colours;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    const std::size_t at = paletteAt + c * 3;
    colours[c] = {DacToByte(art[at]), DacToByte(art[at + 1]), DacToByte(art[at + 2])};
  }
  picture.palette = colours;
  picture.columns = columns;
  picture.ice = true;
  std::vector<uint8_t> cells;
  // Enough cells to tell a cut, and no more.
  const std::size_t limit = (std::size_t(picture.RowLimit()) + 1) * std::size_t(columns) * 2;
  for (std::size_t at = kHeaderBytes; at + 2 <= fontAt && cells.size() <= limit;) {
    if (art[at] == kRunCharacter && art[at + 1] == kRunAttribute && at + kRunBytes <= fontAt) {
      const std::size_t count = art[at + 2];
      for (std::size_t i = 0; i < count; ++i) {
        cells.push_back(art[at + 4]);
        cells.push_back(art[at + 5]);
      }
      at += kRunBytes;
      continue;
    }
    cells.push_back(art[at]);
    cells.push_back(art[at + 1]);
    at += 2;
  }
  if (cells.empty()) {
    error = "nothing to draw";
    return false;
  }
  PutCellRows(cells, picture);
  return true;
}

}  // namespace host::formats
