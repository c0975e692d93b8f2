/*
 * Settles which format a piece is read as. ChooseFormat asks the SAUCE record first, then the
 * leading bytes, then the extension, and the first one to give an answer wins. The extension goes
 * through FormatNamed, so names and extensions share the table kFormats.
 */
#include "render/formats/art_format.h"

#include <array>
#include <cstring>

namespace host::formats {
namespace {

struct Named {
  const char* type;  // as --type takes it, and the extension that means it
  ArtFormat format;
};
// Both lookups scan this table: a format without a row cannot be named, and FormatName would call
// it "ans".
constexpr std::array<Named, 8> kFormats = {{{"ans", ArtFormat::kAnsi},
                                            {"bin", ArtFormat::kBinaryText},
                                            {"xb", ArtFormat::kXBin},
                                            {"adf", ArtFormat::kArtWorx},
                                            {"idf", ArtFormat::kIceDraw},
                                            {"pcb", ArtFormat::kPcBoard},
                                            {"tnd", ArtFormat::kTundra},
                                            {"asc", ArtFormat::kAscii}}};

// The size is checked first so that memcmp stays inside a head shorter than the magic.
bool Begins(const std::vector<uint8_t>& head, const char* magic, std::size_t length) {
  return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// The match is exact, so "XB" finds nothing; ChooseFormat lowers the extension before asking.
std::optional<ArtFormat> FormatNamed(std::string_view name) {
  for (const Named& named : kFormats) {
    if (name == named.type) return named.format;
  }
  return std::nullopt;
}

const char* FormatName(ArtFormat format) {
  for (const Named& named : kFormats) {
    if (named.format == format) return named.type;
  }
  return "ans";
}

ArtFormat ChooseFormat(const Sauce& sauce, const std::string& name,
                       const std::vector<uint8_t>& head) {
  if (sauce.present) {
    if (sauce.dataType == sauce::kBinaryText) return ArtFormat::kBinaryText;
    if (sauce.dataType == sauce::kXBin) return ArtFormat::kXBin;
    // A file type not matched below decides nothing and falls through to the bytes and the name.
    if (sauce.dataType == sauce::kCharacter) {
      // ASCII by the record is drawn as ANSI: much art so marked holds escapes all the same.
      if (sauce.fileType == sauce::kPcBoard) return ArtFormat::kPcBoard;
      if (sauce.fileType == sauce::kTundraDraw) return ArtFormat::kTundra;
      if (sauce.fileType == sauce::kAnsi || sauce.fileType == sauce::kAnsiMation) {
        return ArtFormat::kAnsi;
      }
    }
  }
  if (Begins(head, "XBIN\x1a", 5)) return ArtFormat::kXBin;
  if (Begins(head, "\x18TUNDRA24", 9)) return ArtFormat::kTundra;
  // Searching for separators as well keeps a dot in a directory from counting: "art.bin/piece"
  // stops at the slash and has no extension, while "art/PIECE.XB" gives "xb".
  const std::size_t dot = name.find_last_of("./\\");
  if (dot != std::string::npos && name[dot] == '.') {
    const std::optional<ArtFormat> byName = FormatNamed(Lower(name.substr(dot + 1)));
    if (byName) return *byName;
  }
  return ArtFormat::kAnsi;
}

}  // namespace host::formats
