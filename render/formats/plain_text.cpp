// Plain text (.asc): every byte a glyph of its own, escape bytes too; only line ends and tabs
// move the cursor, and the text ends at a 1Ah.
#include "pc/control_chars.h"
#include "render/formats/readers.h"
#include "render/formats/text_canvas.h"

namespace host::formats {

bool ReadPlainText(Bytes art, const ReadContext&, CellPicture& picture, std::string& error) {
  TextCanvas canvas(picture);
  for (const uint8_t byte : art) {
    if (byte == control::kEndOfFile) break;
    if (!MoveForControl(byte, canvas)) canvas.Put(byte);
  }
  if (picture.rows == 0) {
    error = "nothing to draw";
    return false;
  }
  return true;
}

}  // namespace host::formats
