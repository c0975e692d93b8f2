#include "site/site_text.h"

#include <array>

#include "pc/cp437.h"
#include "tessera/sauce.h"

namespace site {
namespace {

constexpr std::size_t kRecordBytes = 128;
constexpr std::size_t kCommentBytes = 64;
constexpr std::string_view kCommentId = "COMNT";

// Offsets of the fields past the title and author (tessera/sauce.h has those two).
constexpr int kGroupOffset = 62;
constexpr int kGroupBytes = 20;
constexpr int kDateOffset = 82;
constexpr int kDateBytes = 8;
constexpr int kDataTypeOffset = 94;
constexpr int kFileTypeOffset = 95;
constexpr int kInfo1Offset = 96;
constexpr int kInfo2Offset = 98;
constexpr int kCommentsOffset = 104;
constexpr int kFlagsOffset = 105;
constexpr int kFontOffset = 106;
constexpr int kFontBytes = 22;

constexpr uint8_t kDataCharacter = 1;
constexpr uint8_t kDataBinaryText = 5;
constexpr uint8_t kFlagIce = 0x01;
constexpr uint8_t kSpacingMask = 0x06;
constexpr uint8_t kSpacing8 = 0x02;
constexpr uint8_t kSpacing9 = 0x04;

constexpr std::array<std::string_view, 9> kCharacterTypes = {
    "ASCII", "ANSi", "ANSiMation", "RIP", "PCBoard", "Avatar", "HTML", "Source", "TundraDraw"};
constexpr std::array<std::string_view, 9> kDataTypes = {
    "", "", "Bitmap", "Vector", "Audio", "BinaryText", "XBin", "Archive", "Executable"};

uint16_t Word(std::string_view record, int offset) {
  return uint16_t(uint8_t(record[std::size_t(offset)]) | uint8_t(record[std::size_t(offset) + 1])
                                                             << 8);
}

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

std::string DateText(const std::string& date) {
  const bool digits = date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos;
  return digits ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : date;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : FromCp437(text);
}

std::string FieldText(std::string_view field) {
  const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  field = end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
  std::string out;
  // A NUL inside a field is blank, not the end of the text.
  for (const char c : field) {
    cp437::AppendUtf8(out, c == '\0' ? U' ' : cp437::Cp437ToUnicode(uint8_t(c)));
  }
  return out;
}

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
  SauceText sauce;
  if (bytes.size() < kRecordBytes) return sauce;
  const std::string_view record = bytes.substr(bytes.size() - kRecordBytes);
  if (record.substr(tessera::kSauceIdOffset, tessera::kSauceIdBytes) != "SAUCE") return sauce;
  sauce.present = true;
  sauce.title = FieldText(record.substr(tessera::kSauceTitleOffset, tessera::kSauceTitleBytes));
  sauce.author = FieldText(record.substr(tessera::kSauceAuthorOffset, tessera::kSauceAuthorBytes));
  sauce.group = FieldText(record.substr(kGroupOffset, kGroupBytes));
  sauce.date = DateText(FieldText(record.substr(kDateOffset, kDateBytes)));
  const auto dataType = uint8_t(record[kDataTypeOffset]);
  const auto fileType = uint8_t(record[kFileTypeOffset]);
  if (dataType == kDataCharacter && fileType < kCharacterTypes.size()) {
    sauce.format = kCharacterTypes[fileType];
  } else if (dataType < kDataTypes.size()) {
    sauce.format = kDataTypes[dataType];
  }
  if (dataType == kDataCharacter || dataType == kDataBinaryText) {
    const auto flags = uint8_t(record[kFlagsOffset]);
    sauce.ice = (flags & kFlagIce) != 0;
    const uint8_t spacing = flags & kSpacingMask;
    sauce.dots = spacing == kSpacing8 ? 8 : spacing == kSpacing9 ? 9 : 0;
    sauce.font = FieldText(record.substr(kFontOffset, kFontBytes));
  }
  sauce.width = Word(record, kInfo1Offset);
  sauce.height = Word(record, kInfo2Offset);
  const auto lines = std::size_t(uint8_t(record[kCommentsOffset]));
  const std::size_t block = kCommentId.size() + lines * kCommentBytes;
  if (lines > 0 && bytes.size() >= kRecordBytes + block) {
    const std::string_view comments = bytes.substr(bytes.size() - kRecordBytes - block, block);
    if (comments.substr(0, kCommentId.size()) == kCommentId) {
      for (std::size_t i = 0; i < lines; ++i) {
        sauce.comments.push_back(
            FieldText(comments.substr(kCommentId.size() + i * kCommentBytes, kCommentBytes)));
      }
    }
  }
  return sauce;
}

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
    hash ^= uint8_t(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace site
