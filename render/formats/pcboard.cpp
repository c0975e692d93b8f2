// PCBoard: text whose colours come in "@X" codes, two hex digits of an attribute (background
// then foreground), with "@CLS@" clearing the screen and "@POS:n@" moving to column n. Line
// ends and tabs move the cursor as on a DOS screen; the art ends at a 1Ah.
#include <cstring>

#include "pc/control_chars.h"
#include "render/formats/readers.h"
#include "render/formats/text_canvas.h"

namespace host::formats {
namespace {

constexpr std::size_t kLongestPosition = 8;  // "@POS:" and up to three digits and "@"

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Matches(Bytes art, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return at + length <= art.size() && std::memcmp(art.data() + at, text, length) == 0;
}

// The length of an "@POS:n@" at `at`, and its column n, or 0.
std::size_t Position(Bytes art, std::size_t at, int& column) {
  if (!Matches(art, at, "@POS:")) return 0;
  column = 0;
  std::size_t i = at + 5;
  for (; i < art.size() && i < at + kLongestPosition && art[i] >= '0' && art[i] <= '9'; ++i) {
    column = column * 10 + (art[i] - '0');
  }
  if (i == at + 5 || i >= art.size() || art[i] != '@') return 0;
  return i + 1 - at;
}

}  // namespace

bool ReadPcBoard(Bytes art, const ReadContext&, CellPicture& picture, std::string& error) {
  TextCanvas canvas(picture);
  for (std::size_t at = 0; at < art.size();) {
    const uint8_t byte = art[at];
    if (byte == control::kEndOfFile) break;
    if (byte == '@') {
      int high = -1;
      int low = -1;
      int column = 0;
      if (at + 3 < art.size() && (art[at + 1] == 'X' || art[at + 1] == 'x') &&
          (high = HexDigit(art[at + 2])) >= 0 && (low = HexDigit(art[at + 3])) >= 0) {
        canvas.SetAttribute(uint8_t(high << 4 | low));
        at += 4;
        continue;
      }
      if (Matches(art, at, "@CLS@")) {
        canvas.Clear();
        at += 5;
        continue;
      }
      if (const std::size_t length = Position(art, at, column); length > 0) {
        canvas.MoveToColumn(column - 1);
        at += length;
        continue;
      }
    }
    if (!MoveForControl(byte, canvas)) canvas.Put(byte);
    ++at;
  }
  if (picture.rows == 0) {
    error = "nothing to draw";
    return false;
  }
  return true;
}

}  // namespace host::formats
