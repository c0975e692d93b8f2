/*
 * Finds the character and scan code pair of a key from a name, a character or UTF-8 text.
 * KeyForCharacter is the centre: KeyForName's Ctrl names and KeyForCodePoint go through it, and
 * KeysForText calls KeyForCodePoint for each decoded character. Names are matched exactly, case
 * included.
 */
#include "host/common/keys.h"

#include <array>
#include <string>

#include "pc/cp437.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  pc::Key key;
};

// Keys that type no character carry 0 there and are told apart by scan code alone.
constexpr std::array kNamedKeys = {
    NamedKey{"Esc", {27, pc::kScanEsc}},
    NamedKey{"Enter", {13, pc::kScanEnter}},
    NamedKey{"Space", {32, pc::kScanSpace}},
    NamedKey{"Tab", {9, pc::kScanTab}},
    NamedKey{"Backspace", {8, pc::kScanBackspace}},
    NamedKey{"Up", {0, pc::kScanUp}},
    NamedKey{"Down", {0, pc::kScanDown}},
    NamedKey{"Left", {0, pc::kScanLeft}},
    NamedKey{"Right", {0, pc::kScanRight}},
    NamedKey{"PgUp", {0, pc::kScanPgUp}},
    NamedKey{"PgDn", {0, pc::kScanPgDn}},
    NamedKey{"Home", {0, pc::kScanHome}},
    NamedKey{"End", {0, pc::kScanEnd}},
    NamedKey{"Ins", {0, pc::kScanIns}},
    NamedKey{"Del", {0, pc::kScanDel}},
    NamedKey{"F11", {0, pc::kScanF11}},
    NamedKey{"F12", {0, pc::kScanF12}},
};

// Scan codes of the US keyboard for the printable ASCII characters, shifted or not.
uint8_t ScanCodeOf(uint8_t c) {
  static constexpr std::string_view kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                               "\\zxcvbnm,./"};
  static constexpr std::string_view kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                                  "|ZXCVBNM<>?"};
  // Scan code of each row's first key, to which the position in the row is added: s is at position
  // 1 of the third row, so 0x1E + 1 = 0x1F.
  static constexpr uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') return pc::kScanSpace;
  for (int r = 0; r < 4; ++r) {
    auto at = kRows[r].find(char(c));
    if (at == std::string_view::npos) at = kShifted[r].find(char(c));
    if (at != std::string_view::npos) return uint8_t(kFirstScan[r] + at);
  }
  return 0;
}

}  // namespace

// Codes 8, 9 and 13 also lie in the Ctrl+letter range below, so the switch must take them first:
// Ctrl+M gives the same key as Enter.
pc::Key KeyForCharacter(uint8_t character) {
  switch (character) {
    case 8:
      return {8, pc::kScanBackspace};
    case 9:
      return {9, pc::kScanTab};
    case 13:
      return {13, pc::kScanEnter};
    case 27:
      return {27, pc::kScanEsc};
    default:
      break;
  }
  if (character >= 1 && character <= 26) {
    // Code 3 becomes 'c', at position 3 of the last row: 0x2B + 3 = 0x2E.
    return {character, ScanCodeOf(uint8_t('a' + character - 1))};
  }
  return {character, character < 0x80 ? ScanCodeOf(character) : uint8_t(0)};
}

std::optional<pc::Key> KeyForName(std::string_view name) {
  for (const auto& named : kNamedKeys) {
    if (named.name == name) return named.key;
  }
  for (int number = 1; number <= 10; ++number) {
    if (name == "F" + std::to_string(number)) return pc::Key{0, uint8_t(pc::kScanF1 + number - 1)};
  }
  if (name.size() == 6 && name.substr(0, 5) == "Ctrl+" && name[5] >= 'A' && name[5] <= 'Z') {
    return KeyForCharacter(uint8_t(name[5] - 'A' + 1));
  }
  return std::nullopt;
}

std::optional<pc::Key> KeyForCodePoint(char32_t codePoint) {
  uint8_t character = 0;
  // Codes below 0x20 are refused, so text turned into keys here yields no Ctrl keys.
  if (!cp437::UnicodeToCp437(codePoint, character) || character < 0x20) return std::nullopt;
  return KeyForCharacter(character);
}

std::vector<pc::Key> KeysForText(std::string_view utf8) {
  std::vector<pc::Key> keys;
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t codePoint = 0;
    // Bad UTF-8 is skipped without a report; the loop counts on DecodeUtf8 moving `at` forward
    // even when it fails.
    if (!cp437::DecodeUtf8(utf8, at, codePoint)) continue;
    if (const auto key = KeyForCodePoint(codePoint)) keys.push_back(*key);
  }
  return keys;
}

}  // namespace host
