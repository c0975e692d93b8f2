#pragma once
// The headless host's key script: keys, typed text, waits, screenshots and page dumps.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"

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

// Plays a key script at the tops of emulated frames: waits, keys (a full buffer holds the typist
// back until the program has read a key) and breaks; shots and dumps go to the host's writer,
// which says whether it wrote.
class ScriptPlayer {
 public:
  using Writer = std::function<bool(const ScriptItem&)>;
  explicit ScriptPlayer(std::vector<ScriptItem> items) : items_(std::move(items)) {}

  // At the top of a frame: the items now due. False when a writer failed (the rest stays).
  bool RunDue(pc::Machine& machine, const Writer& write);
  // After the program's end: the shots and dumps still in the script; the rest has nothing
  // left to act on. False when a writer failed.
  bool FinishAfterEnd(const Writer& write);
  bool Done() const { return next_ >= items_.size(); }

 private:
  std::vector<ScriptItem> items_;
  size_t next_ = 0;
  uint64_t resumeFrame_ = 0;
};

}  // namespace host
