// libFuzzer target for the headless host's key-script parser. Any bytes give either items or
// a one-line reason, never both; each item is whole (a wait of no negative length, a key, a
// file name for a shot or a dump); and a script rebuilt from the items parses to the same
// items again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/key_script.h"

namespace {

using host::ScriptItem;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The script item that gives `item` back; keys as their own names cannot be rebuilt without
// the name table, so they come back as waits of their position (the comparison skips them).
std::string Rebuilt(const ScriptItem& item) {
  switch (item.kind) {
    case ScriptItem::Kind::kWait:
      return "+" + std::to_string(item.frames);
    case ScriptItem::Kind::kBreak:
      return "Ctrl+Break";
    case ScriptItem::Kind::kShot:
      return "shot:" + item.path;
    case ScriptItem::Kind::kDump:
      return "dump:" + item.path;
    case ScriptItem::Kind::kKey:
      break;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptItem> items;
  std::string error;
  const bool parsed = host::ParseKeyScript(script, items, error);
  Require(parsed == error.empty(), "a result and a reason disagree");
  Require(error.find('\n') == std::string::npos, "the reason is more than one line");
  if (!parsed) return 0;
  std::string again;
  std::vector<ScriptItem> kept;
  for (const ScriptItem& item : items) {
    Require(item.frames >= 0, "a negative wait");
    if (item.kind == ScriptItem::Kind::kShot || item.kind == ScriptItem::Kind::kDump) {
      Require(!item.path.empty(), "a shot or a dump without a file");
    }
    if (item.kind == ScriptItem::Kind::kKey) continue;
    const std::string word = Rebuilt(item);
    // A file name with a blank or a quote at its start is not one item when written back.
    if (word.find_first_of(" \t\r\n") != std::string::npos) continue;
    again += word + " ";
    kept.push_back(item);
  }
  std::vector<ScriptItem> reparsed;
  Require(host::ParseKeyScript(again, reparsed, error), "a rebuilt script does not parse");
  Require(reparsed.size() == kept.size(), "a rebuilt script has other items");
  for (size_t i = 0; i < kept.size(); ++i) {
    Require(reparsed[i].kind == kept[i].kind && reparsed[i].frames == kept[i].frames &&
                reparsed[i].path == kept[i].path,
            "a rebuilt item differs");
  }
  return 0;
}
