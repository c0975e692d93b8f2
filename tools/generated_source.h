#pragma once
// What the build-time compilers share: the source of a font's array, one glyph a line, and
// writing the C++ source they generate.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace generated_source {

constexpr int kGlyphs = 256;
constexpr int kRowsPerGlyph = 16;

using Glyph = std::array<uint8_t, kRowsPerGlyph>;
using GlyphTable = std::array<Glyph, kGlyphs>;

// The source of a font's array: `head` (the comment, the include and the array's declaration
// up to its opening brace and line break), then each glyph's rows as hex bytes on one line,
// ended by a comment with its code and what `note` adds for it (text that starts with a
// blank, or nothing), then the closing brace.
template <typename Note>
std::string FontArraySource(std::string_view head, const GlyphTable& glyphs, Note note) {
  std::ostringstream out;
  out << head;
  for (int code = 0; code < kGlyphs; ++code) {
    out << "    ";
    for (const uint8_t row : glyphs[code]) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X,", row);
      out << byte;
    }
    char comment[16];
    std::snprintf(comment, sizeof comment, "  // %02X", code);
    out << comment << note(code) << "\n";
  }
  out << "};\n";
  return out.str();
}

// Writes the generated source to its file; false, with "TOOL: cannot write PATH" on stderr,
// when it cannot.
inline bool WriteSourceFile(const char* tool, const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
  }
  return true;
}

}  // namespace generated_source
