#include "render/shown_name.h"

#include <cstdint>
#include <cstdio>

namespace host {
namespace {

constexpr uint8_t kDelete = 0x7F;
constexpr char32_t kLastC1 = 0x9F;

// The length of the UTF-8 sequence at `at` and its code point, or 0 when there is none.
std::size_t Sequence(std::string_view text, std::size_t at, char32_t& point) {
  const auto lead = uint8_t(text[at]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
  point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = uint8_t(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = uint8_t(text[at]);
    char32_t point = 0;
    const std::size_t length = byte < 0x80 ? 1 : Sequence(text, at, point);
    const bool control = byte < 0x80 ? (byte < 0x20 || byte == kDelete) : point <= kLastC1;
    if (length == 0 || control) {
      // A C1 control's two bytes, or a byte that begins no sequence, each as \xHH.
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < count; ++i) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(uint8_t(text[at + i])));
        shown += hex;
      }
      at += count;
      continue;
    }
    shown.append(text.substr(at, length));
    at += length;
  }
  return shown;
}

}  // namespace host
