#pragma once
// The SAUCE record a piece may end with, and its comment block: what the record says of the
// piece (title, author, group, date, type, size, flags, font) and where the art ends.
#include <cstdint>
#include <string>
#include <vector>

namespace host::formats {

constexpr std::size_t kSauceBytes = 128;
// The tail to read for a record and its longest comment block (255 lines of 64).
constexpr std::size_t kSauceTailBytes = 128 + 5 + 255 * 64;

namespace sauce {
constexpr uint8_t kCharacter = 1;  // data types
constexpr uint8_t kBinaryText = 5;
constexpr uint8_t kXBin = 6;
constexpr uint8_t kAscii = 0;  // file types of character art
constexpr uint8_t kAnsi = 1;
constexpr uint8_t kAnsiMation = 2;
constexpr uint8_t kPcBoard = 4;
constexpr uint8_t kTundraDraw = 8;
}  // namespace sauce

struct Sauce {
  bool present = false;
  uint64_t artBytes = 0;  // the file's bytes in front of the record and its comments
  std::string version;    // the text fields as stored (code page 437), trailing blanks cut
  std::string title;
  std::string author;
  std::string group;
  std::string date;  // CCYYMMDD
  uint32_t fileSize = 0;
  uint8_t dataType = 0;
  uint8_t fileType = 0;
  uint16_t info[4] = {};  // TInfo1-4: width and lines for most types
  uint8_t commentLines = 0;
  uint8_t flags = 0;
  std::string fontName;  // TInfoS
  std::vector<std::string> comments;

  // What the flags say for character and binary text art.
  bool FlagsApply() const {
    return dataType == sauce::kCharacter || dataType == sauce::kBinaryText;
  }
  bool Ice() const { return FlagsApply() && (flags & 0x01) != 0; }
  int Dots() const;         // 8, 9, or 0 when the record does not say
  int AspectRatio() const;  // 0 not said, 1 the period monitor's stretch, 2 square pixels
};

// `tail` holds the last bytes of a file of `size` bytes (kSauceTailBytes of them, or all).
Sauce ReadSauce(uint64_t size, const std::vector<uint8_t>& tail);

}  // namespace host::formats
