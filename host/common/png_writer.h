#pragma once
// PNG files of text-mode pictures: at most 16 colours, so palette images of 4 bits or fewer.
// Tall pictures are drawn and compressed in bands of lines, several at once on several cores, so
// that a picture of any height needs only a few bands in memory.
#include <cstdint>
#include <functional>
#include <string>

#include "pc/renderer.h"

namespace host {

// How hard zlib works: screenshots are small and few, whole pieces large and many.
enum class PngPacking { kSmall, kFast };

// Draws picture line y (from 0) as width colour numbers 0-15; false stops the picture.
using LineDrawer = std::function<bool(int y, uint8_t* colours)>;

// Writes a width x height picture whose colour number n shows colours[n], drawing its lines
// on up to `threads` threads. False, with a one-line reason in `error`, when the file cannot
// be written or the drawer stopped; no file is left behind then.
bool WritePalettePng(const std::string& path, int width, int height, const pc::Colours& colours,
                     PngPacking packing, int threads, const LineDrawer& draw, std::string& error);

// A whole picture at once, packed small: width x height colour numbers, row by row from the
// top left. The file's palette holds only the colours shown, at 1, 2 or 4 bits as their count
// needs.
bool WritePng(const std::string& path, const uint8_t* colours, int width, int height,
              const pc::Colours& palette, std::string& error);

}  // namespace host
