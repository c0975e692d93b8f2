// XBin: an 11-byte header ("XBIN", 1Ah, width, height, font height, flags), then as the flags
// say a palette of 16 6-bit RGB triples, a font of 256 or 512 glyphs, and the cells, raw or
// in runs. A run starts with a byte whose top two bits say what repeats (nothing, the
// character, the attribute, or both) and whose low six give the count less one.
#include <algorithm>

#include "render/formats/readers.h"

namespace host::formats {
namespace {

constexpr std::size_t kHeaderBytes = 11;
constexpr std::size_t kPaletteBytes = 48;
constexpr uint8_t kFlagPalette = 0x01;
constexpr uint8_t kFlagFont = 0x02;
constexpr uint8_t kFlagCompressed = 0x04;
constexpr uint8_t kFlagNonBlink = 0x08;
constexpr uint8_t kFlag512 = 0x10;
constexpr uint8_t kRunKindShift = 6;
constexpr uint8_t kRunCountMask = 0x3F;
enum RunKind : uint8_t { kRaw = 0, kSameCharacter = 1, kSameAttribute = 2, kSameCell = 3 };

// Undoes the runs into `cells` (character, attribute pairs) until it is full or the data ends.
void Expand(Bytes data, std::vector<uint8_t>& cells) {
  std::size_t out = 0;
  std::size_t at = 0;
  while (at < data.size() && out < cells.size()) {
    const uint8_t head = data[at++];
    const auto kind = RunKind(head >> kRunKindShift);
    const std::size_t count = std::size_t(head & kRunCountMask) + 1;
    const std::size_t fixed = kind == kRaw ? 0 : kind == kSameCell ? 2 : 1;
    if (at + fixed > data.size()) break;
    const uint8_t first = fixed > 0 ? data[at] : 0;
    const uint8_t second = fixed > 1 ? data[at + 1] : 0;
    at += fixed;
    for (std::size_t i = 0; i < count && out < cells.size(); ++i) {
      uint8_t code = first;
      uint8_t attribute = second;
      if (kind == kRaw) {
        if (at + 2 > data.size()) return;
        code = data[at++];
        attribute = data[at++];
      } else if (kind == kSameCharacter) {
        if (at >= data.size()) return;
        attribute = data[at++];
      } else if (kind == kSameAttribute) {
        if (at >= data.size()) return;
        attribute = first;
        code = data[at++];
      }
      cells[out++] = code;
      cells[out++] = attribute;
    }
  }
}

}  // namespace

bool ReadXBin(Bytes art, const ReadContext&, CellPicture& picture, std::string& error) {
  if (art.size() < kHeaderBytes || art[0] != 'X' || art[1] != 'B' || art[2] != 'I' ||
      art[3] != 'N' || art[4] != 0x1A) {
    error = "not an XBin file";
    return false;
  }
  const int columns = LittleWord(art, 5);
  const int rows = LittleWord(art, 7);
  const int fontHeight = art[9];
  const uint8_t flags = art[10];
  if (columns == 0 || rows == 0) {
    error = "an XBin file without an image";
    return false;
  }
  std::size_t at = kHeaderBytes;
  if ((flags & kFlagPalette) != 0) {
    if (art.size() < at + kPaletteBytes) {
      error = "an XBin file cut short in its palette";
      return false;
    }
    pc::Colours colours;
    for (std::size_t c = 0; c < colours.size(); ++c) {
      colours[c] = {DacToByte(art[at + c * 3]), DacToByte(art[at + c * 3 + 1]),
                    DacToByte(art[at + c * 3 + 2])};
    }
    picture.palette = colours;
    at += kPaletteBytes;
  }
  if ((flags & kFlagFont) != 0) {
    if (fontHeight < 1 || fontHeight > kMaxGlyphHeight) {
      error = "an XBin font of " + std::to_string(fontHeight) + " lines";
      return false;
    }
    const std::size_t glyphs = (flags & kFlag512) != 0 ? 2 * kGlyphs : kGlyphs;
    const std::size_t fontBytes = glyphs * std::size_t(fontHeight);
    if (art.size() < at + fontBytes) {
      error = "an XBin file cut short in its font";
      return false;
    }
    picture.font.assign(art.begin() + std::ptrdiff_t(at),
                        art.begin() + std::ptrdiff_t(at + fontBytes));
    picture.glyphHeight = fontHeight;
    at += fontBytes;
  }
  picture.columns = columns;
  picture.ice = (flags & kFlagNonBlink) != 0;
  picture.cut = rows > picture.RowLimit();
  picture.GrowTo(rows);
  // Cells the data does not reach stay blank.
  std::fill(picture.cells.begin(), picture.cells.end(), 0);
  const Bytes data = art.subspan(at);
  if ((flags & kFlagCompressed) != 0) {
    Expand(data, picture.cells);
  } else {
    std::copy_n(data.begin(), std::min(data.size() / 2 * 2, picture.cells.size()),
                picture.cells.begin());
  }
  return true;
}

}  // namespace host::formats
