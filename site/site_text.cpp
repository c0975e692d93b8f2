/*
 * Turns raw names and SAUCE records into UTF-8, then escapes that text separately for markup, link
 * paths and output names. Names are tested first, kept when they decode as UTF-8 and read as code
 * page 437 otherwise; SAUCE fields are taken as code page 437 untested. ReadSauce fills its
 * strings through FieldText and leaves them unescaped, so EscapeHtml is applied once, where markup
 * is written. No state is kept between calls.
 */
#include "site/site_text.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"
#include "render/formats/sauce.h"

namespace site {
namespace {

constexpr uint8_t kDataCharacter = host::formats::sauce::kCharacter;

constexpr std::array<std::string_view, 9> kCharacterTypes = {
    "ASCII", "ANSi", "ANSiMation", "RIP", "PCBoard", "Avatar", "HTML", "Source", "TundraDraw"};
// Indexed by dataType. The blank entries leave the format empty, as does a type past the end.
constexpr std::array<std::string_view, 9> kDataTypes = {
    "", "", "Bitmap", "Vector", "Audio", "BinaryText", "XBin", "Archive", "Executable"};

// DecodeUtf8 moves `pos` itself, so the loop has no step of its own. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t codePoint = 0;
    if (!cp437::DecodeUtf8(text, pos, codePoint)) return false;
  }
  return true;
}

std::string FromCp437(std::string_view text) {
  std::string out;
  for (const char c : text) cp437::AppendUtf8(out, cp437::Cp437ToUnicode(uint8_t(c)));
  return out;
}

// Tests the shape alone: "19940315" gives "1994-03-15", while "199403" comes back as it is.
std::string DateText(const std::string& date) {
  const bool digits = date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos;
  return digits ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : date;
}

}  // namespace

// One bad sequence has the whole text read as code page 437: a lone byte 81h becomes "ü".
std::string ToUtf8(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : FromCp437(text);
}

std::string FieldText(std::string_view field) {
  // The length is spelled out because a view made from the bare literal would stop before its NUL.
  const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  field = end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
  std::string out;
  // A NUL inside a field is blank, not the end of the text.
  for (const char c : field) {
    cp437::AppendUtf8(out, c == '\0' ? U' ' : cp437::Cp437ToUnicode(uint8_t(c)));
  }
  return out;
}

// A single pass, so the "&" of an entity just written is not escaped again; a second call would do
// that.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = uint8_t(c);
    // "%" is not plain, so a path already encoded is encoded again: "%20" becomes "%2520".
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// Replacing single bytes cannot split a UTF-8 sequence, whose bytes are all 80h or above.
// Different names may come out equal ("a/b" and "a\b" both give "a_b"); FreeBase tells them apart.
std::string SafeComponent(std::string_view name) {
  std::string out = ToUtf8(name);
  for (char& c : out) {
    const auto byte = uint8_t(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

SauceText ReadSauce(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // A file shorter than the tail is taken whole, so the start pointer never falls before the data.
  const std::size_t tailBytes = std::min(bytes.size(), host::formats::kSauceTailBytes);
  const std::vector<uint8_t> tail(data + bytes.size() - tailBytes, data + bytes.size());
  const host::formats::Sauce record = host::formats::ReadSauce(bytes.size(), tail);
  SauceText sauce;
  if (!record.present) return sauce;
  sauce.present = true;
  sauce.title = FieldText(record.title);
  sauce.author = FieldText(record.author);
  sauce.group = FieldText(record.group);
  sauce.date = DateText(FieldText(record.date));
  // A character file type past the table falls through to kDataTypes.
  if (record.dataType == kDataCharacter && record.fileType < kCharacterTypes.size()) {
    sauce.format = kCharacterTypes[record.fileType];
  } else if (record.dataType < kDataTypes.size()) {
    sauce.format = kDataTypes[record.dataType];
  }
  sauce.ice = record.Ice();
  sauce.dots = record.Dots();
  if (record.FlagsApply()) sauce.font = FieldText(record.fontName);
  sauce.width = record.info[0];
  sauce.height = record.info[1];
  for (const std::string& comment : record.comments) sauce.comments.push_back(FieldText(comment));
  return sauce;
}

// "a.tar.gz" gives "GZ"; "README" and "x." give "".
std::string FormatOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "";
  std::string format = ToUtf8(name.substr(dot + 1));
  for (char& c : format) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return format;
}

uint64_t ContentHash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast a signed char from 80h up would flip the high bits too.
    hash ^= uint8_t(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace site
