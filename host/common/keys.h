#pragma once
// BIOS keys as the front ends produce them: characters with their scan codes, and the named
// keys of the keyboard.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

// The key that types a code page 437 character (US layout scan codes; 0 for the rest).
pc::Key KeyForCharacter(uint8_t character);

// A named key of the key script and the front ends: Esc, Enter, Space, Tab, Backspace, Up,
// Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del, F1-F12, Ctrl+A to Ctrl+Z.
std::optional<pc::Key> KeyForName(std::string_view name);

// The key that types a Unicode character, when code page 437 has it as a printable character.
std::optional<pc::Key> KeyForCodePoint(char32_t codePoint);

// The keys that type text a front end received as UTF-8: one for each printable character code
// page 437 has; the others type nothing.
std::vector<pc::Key> KeysForText(std::string_view utf8);

}  // namespace host
