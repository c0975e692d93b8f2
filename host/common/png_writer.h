#pragma once
// PNG files of text-mode pictures: at most 16 colours, so palette images of 4 bits or fewer.
// Tall pictures are drawn and compressed in bands of lines, several at once on several cores, so
// that a picture of any height needs only a few bands in memory.
#include <fcntl.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/renderer.h"

namespace host {

// How hard zlib works: screenshots are small and few, whole pieces large and many.
enum class PngPacking { kSmall, kFast };

// kFast deflates a picture in one go up to this many packed bytes, and a taller one in bands
// of at least this many (whole lines), which the cores share. The bands do not depend on the
// cores, so neither do the file's bytes.
constexpr std::size_t kFastBandBytes = std::size_t(4) << 20;

// Draws picture line y (from 0) as width colour numbers 0-15, or for a true-colour picture
// as width RGB triples; false stops the picture.
using LineDrawer = std::function<bool(int y, uint8_t* colours)>;

// Draws picture line y of a 4-bit picture straight as its bytes, two pixels a byte, the left
// one high, colour number n as numbers[n]; false stops the picture. For pictures whose pixels
// come in runs of a cell, which pack faster so than drawn one number a pixel and packed after.
struct NibbleDrawer {
  bool (*draw)(const void* context, int y, const std::array<uint8_t, 16>& numbers, uint8_t* packed);
  const void* context;
};

// Where a picture goes: a name taken relative to an open directory (or the working one).
// A picture never goes through a symbolic link at its name, never replaces a file that is not
// a PNG, and never replaces a file `isInput` claims (by device and inode).
struct PngTarget {
  int directory = AT_FDCWD;
  std::string name;
  std::function<bool(dev_t, ino_t)> isInput;
  std::string shown;  // the name messages give it
};

// Writes a width x height picture whose colour number n shows colours[n], drawing its lines
// on up to `threads` threads. `used` lists the colour numbers the picture may show (bit n for
// number n; 0 for all 16): with few, the file numbers them in fewer bits. False, with a
// one-line reason in `error`, when the file cannot be written or the drawer stopped; no file
// is left behind then. With `nibbles`, a picture of 4 bits is drawn by it instead of `draw`.
bool WritePalettePng(const PngTarget& target, int width, int height, const pc::Colours& colours,
                     PngPacking packing, int threads, const LineDrawer& draw, std::string& error,
                     uint16_t used = 0, const NibbleDrawer* nibbles = nullptr);

// The same for a picture of RGB triples, 8 bits each.
bool WriteTrueColourPng(const PngTarget& target, int width, int height, int threads,
                        const LineDrawer& draw, std::string& error);

// A whole picture at once, packed small: width x height colour numbers, row by row from the
// top left. The file's palette holds only the colours shown, at 1, 2 or 4 bits as their count
// needs.
bool WritePng(const std::string& path, const uint8_t* colours, int width, int height,
              const pc::Colours& palette, std::string& error);

}  // namespace host
