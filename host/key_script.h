#pragma once
// The headless host's key script: keys, typed text, waits, screenshots and page dumps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

struct ScriptItem {
  enum class Kind { kWait, kKey, kBreak, kShot, kDump };
  Kind kind = Kind::kWait;
  int frames = 0;    // kWait
  pc::Key key;       // kKey
  std::string path;  // kShot, kDump
};

// Items separated by blanks: +N, a key name, Ctrl+Break, 'text' ('' is one quote, UTF-8 becomes
// code page 437), shot:FILE.png, dump:FILE. False with a one-line reason on a bad item.
bool ParseKeyScript(std::string_view script, std::vector<ScriptItem>& items, std::string& error);

}  // namespace host
