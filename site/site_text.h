#pragma once
// Text as the site's pages carry it: names and SAUCE fields in UTF-8, escaped for HTML, and
// path segments encoded for links.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace site {

// `text` when it is valid UTF-8, otherwise its bytes read as code page 437 (the names and
// fields of DOS-era files are).
std::string ToUtf8(std::string_view text);

// The UTF-8 text of a fixed-width SAUCE field: code page 437, padding (blanks and NULs) at the
// end dropped.
std::string FieldText(std::string_view field);

// Text safe inside an element or a quoted attribute.
std::string EscapeHtml(std::string_view text);

// A path's segments percent-encoded ("a b/c#d" gives "a%20b/c%23d"); "/" is kept.
std::string EncodePath(std::string_view path);

// A name as one path component of the output tree: UTF-8, no slashes or control characters,
// never "", "." or "..".
std::string SafeComponent(std::string_view name);

// What a SAUCE record says of a piece, as text.
struct SauceText {
  bool present = false;
  std::string title;
  std::string author;
  std::string group;
  std::string date;    // YYYY-MM-DD, or as written when it is no date
  std::string format;  // from the data and file types
  bool ice = false;
  int dots = 0;        // 0: not said
  uint16_t width = 0;  // the first type-dependent number: columns of character art
  uint16_t height = 0;
  std::string font;
  std::vector<std::string> comments;
};

// The record at the end of a file's bytes, with its comment block when there is one.
SauceText ReadSauce(std::string_view bytes);

// The format a piece's name gives, when it has no record that says ("ANS" for x.ans).
std::string FormatOfName(std::string_view name);

// FNV-1a over the bytes: what tells a changed file from a touched one.
uint64_t ContentHash(std::string_view bytes);

}  // namespace site
