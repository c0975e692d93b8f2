#pragma once
// The readers of the formats stored as cells, one to a file: each takes the art (the file's
// bytes in front of its SAUCE record) and fills a picture, or gives a one-line reason.
#include <cstdint>
#include <span>
#include <string>

#include "render/formats/cell_picture.h"
#include "render/formats/sauce.h"

namespace host::formats {

struct ReadContext {
  const Sauce& sauce;
  int columns;             // --columns: the width of binary text the record does not give
  const pc::Colours& vga;  // the adapter's 16 colours
};

using Bytes = std::span<const uint8_t>;

// The 16-bit little-endian number at `at`.
inline uint16_t LittleWord(Bytes art, std::size_t at) {
  return uint16_t(art[at] | art[at + 1] << 8);
}

bool ReadBinaryText(Bytes art, const ReadContext& context, CellPicture& picture,
                    std::string& error);
bool ReadXBin(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);
bool ReadArtWorx(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);
bool ReadIceDraw(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);
bool ReadPcBoard(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);
bool ReadTundra(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);
bool ReadPlainText(Bytes art, const ReadContext& context, CellPicture& picture, std::string& error);

// Palettes of 6-bit DAC values, as the formats store them, in 8 bits.
inline uint8_t DacToByte(uint8_t value) {
  value &= 0x3F;
  return uint8_t(value << 2 | value >> 4);
}

// Cells stored as they lie in video memory, `columns` a row: as many rows as they fill.
void PutCellRows(Bytes cells, CellPicture& picture);

}  // namespace host::formats
