// ArtWorx (ADF): a version byte, the 64 colours of the EGA palette as 6-bit RGB triples, a
// font of 256 8x16 glyphs, then the cells, 80 a row. The 16 text colours are the EGA's
// numbers 0-5, 20, 7 and 56-63, as its palette registers hold them at start.
#include <array>

#include "render/formats/readers.h"

namespace host::formats {
namespace {

constexpr std::size_t kPaletteAt = 1;
constexpr std::size_t kPaletteEntries = 64;
constexpr std::size_t kFontAt = kPaletteAt + kPaletteEntries * 3;
constexpr std::size_t kFontBytes = std::size_t(kGlyphs) * 16;
constexpr std::size_t kCellsAt = kFontAt + kFontBytes;
constexpr std::array<uint8_t, 16> kTextColours = {0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

bool ReadArtWorx(Bytes art, const ReadContext&, CellPicture& picture, std::string& error) {
  if (art.size() <= kCellsAt) {
    error = "an ArtWorx file cut short before its cells";
    return false;
  }
  pc::Colours colours;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    const std::size_t at = kPaletteAt + std::size_t(kTextColours[c]) * 3;
    colours[c] = {DacToByte(art[at]), DacToByte(art[at + 1]), DacToByte(art[at + 2])};
  }
  picture.palette = colours;
  picture.font.assign(art.begin() + std::ptrdiff_t(kFontAt),
                      art.begin() + std::ptrdiff_t(kCellsAt));
  picture.glyphHeight = 16;
  picture.columns = pc::kColumns;
  picture.ice = true;
  PutCellRows(art.subspan(kCellsAt), picture);
  return true;
}

}  // namespace host::formats
