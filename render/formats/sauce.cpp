/*
 * Looks for a SAUCE record in the last 128 bytes of the tail, copies its fixed-offset fields into
 * a Sauce, and works out how many bytes of art stand in front. ReadSauce does the parsing; Dots
 * and AspectRatio decode the flags on demand. Without a record the fields keep their defaults and
 * artBytes is the whole file.
 */
#include "render/formats/sauce.h"

#include <cstring>

namespace host::formats {
namespace {

constexpr std::size_t kCommentIdBytes = 5;
constexpr std::size_t kCommentLineBytes = 64;
constexpr int kLetterSpacingShift = 1;
constexpr int kAspectShift = 3;

struct Field {
  std::size_t at;
  std::size_t length;
};
constexpr Field kVersion{5, 2};
constexpr Field kTitle{7, 35};
constexpr Field kAuthor{42, 20};
constexpr Field kGroup{62, 20};
constexpr Field kDate{82, 8};
constexpr std::size_t kFileSize = 90;
constexpr std::size_t kDataType = 94;
constexpr std::size_t kFileType = 95;
constexpr std::size_t kInfo = 96;
constexpr std::size_t kComments = 104;
constexpr std::size_t kFlags = 105;
constexpr Field kFontName{106, 22};

bool StartsWith(const std::vector<uint8_t>& bytes, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return at + length <= bytes.size() && std::memcmp(bytes.data() + at, text, length) == 0;
}

// A text field without its padding: blanks and zero bytes at its end.
std::string Text(const uint8_t* at, std::size_t length) {
  std::string text(reinterpret_cast<const char*>(at), length);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

// Bits 1-2 of the flags: 0Dh >> 1 is 6, and 6 & 3 is 2, so 9 dots. Values 0 and 3 both count as
// not said.
int Sauce::Dots() const {
  if (!FlagsApply()) return 0;
  const int spacing = (flags >> kLetterSpacingShift) & 3;
  return spacing == 1 ? 8 : spacing == 2 ? 9 : 0;
}

// Bits 3-4: 0Dh >> 3 is 1, the monitor's stretch. A 3 counts as not said.
int Sauce::AspectRatio() const {
  if (!FlagsApply()) return 0;
  const int ratio = (flags >> kAspectShift) & 3;
  return ratio == 3 ? 0 : ratio;
}

Sauce ReadSauce(uint64_t size, const std::vector<uint8_t>& tail) {
  Sauce record;
  record.artBytes = size;
  if (size < kSauceBytes || tail.size() < kSauceBytes) return record;
  const std::size_t at = tail.size() - kSauceBytes;
  if (!StartsWith(tail, at, "SAUCE")) return record;
  const uint8_t* r = tail.data() + at;
  record.present = true;
  record.artBytes = size - kSauceBytes;
  record.version = Text(r + kVersion.at, kVersion.length);
  record.title = Text(r + kTitle.at, kTitle.length);
  record.author = Text(r + kAuthor.at, kAuthor.length);
  record.group = Text(r + kGroup.at, kGroup.length);
  record.date = Text(r + kDate.at, kDate.length);
  // Widened before the shift, since a top byte of 80h or more would not fit a signed int.
  record.fileSize = uint32_t(r[kFileSize]) | uint32_t(r[kFileSize + 1]) << 8 |
                    uint32_t(r[kFileSize + 2]) << 16 | uint32_t(r[kFileSize + 3]) << 24;
  record.dataType = r[kDataType];
  record.fileType = r[kFileType];
  for (std::size_t i = 0; i < 4; ++i) {
    record.info[i] = uint16_t(r[kInfo + i * 2] | r[kInfo + i * 2 + 1] << 8);
  }
  record.commentLines = r[kComments];
  record.flags = r[kFlags];
  record.fontName = Text(r + kFontName.at, kFontName.length);
  const std::size_t comments = std::size_t(record.commentLines) * kCommentLineBytes;
  // The size check keeps the unsigned subtraction from wrapping. Three comment lines make a block
  // of 5 + 192 = 197 bytes, so a 1000-byte file has 1000 - 128 - 197 = 675 bytes of art. Without
  // the COMNT mark, commentLines keeps its count but comments stays empty.
  if (comments > 0 && at >= comments + kCommentIdBytes &&
      StartsWith(tail, at - comments - kCommentIdBytes, "COMNT")) {
    record.artBytes -= comments + kCommentIdBytes;
    for (std::size_t line = 0; line < record.commentLines; ++line) {
      record.comments.push_back(
          Text(tail.data() + at - comments + line * kCommentLineBytes, kCommentLineBytes));
    }
  }
  return record;
}

}  // namespace host::formats
