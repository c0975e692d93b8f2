/*
 * Turns a script into a list of items once, then plays it against a running machine.
 * ParseKeyScript sends quoted stretches through ParseQuoted and ParseText, which makes one key
 * item per character, and other words through ParseWord. ScriptPlayer walks the list with next_,
 * which moves only forward: RunDue does what is due at a frame, and FinishAfterEnd, meant for
 * after the program's end, takes up the list where RunDue left it.
 */
#include "host/common/key_script.h"

#include <charconv>

#include "host/common/keys.h"
#include "pc/cp437.h"

namespace host {
namespace {

// Items go out as each character is read, so on a failure those before the bad one are already in
// `items`.
bool ParseText(std::string_view text, std::vector<ScriptItem>& items, std::string& error) {
  size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    if (!cp437::DecodeUtf8(text, at, codePoint)) {
      error = "the key script holds text that is not UTF-8";
      return false;
    }
    uint8_t character = 0;
    if (!cp437::UnicodeToCp437(codePoint, character)) {
      error = "the key script types a character that code page 437 does not have";
      return false;
    }
    ScriptItem item;
    item.kind = ScriptItem::Kind::kKey;
    item.key = KeyForCharacter(character);
    items.push_back(item);
  }
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of a quoted item, from just after its opening quote; `at` ends past its closing one.
bool ParseQuoted(std::string_view script, size_t& at, std::string& text, std::string& error) {
  // Two quotes in a row stand for one and the text goes on: after the opening quote, it''s' gives
  // it's.
  while (true) {
    if (at >= script.size()) {
      error = "the key script has a quote that is not closed";
      return false;
    }
    if (script[at] == '\'') {
      if (at + 1 < script.size() && script[at + 1] == '\'') {
        text += '\'';
        at += 2;
        continue;
      }
      ++at;
      return true;
    }
    text += script[at++];
  }
}

// One unquoted word: a wait, a shot or dump, Ctrl-Break or a key.
bool ParseWord(std::string_view word, ScriptItem& item, std::string& error) {
  // Needs a word of at least one character, which ParseKeyScript ensures by skipping blanks first.
  if (word[0] == '+') {
    int frames = 0;
    const auto [ptr, ec] = std::from_chars(word.data() + 1, word.data() + word.size(), frames);
    // A lone + fails in ec, +5x leaves ptr short of the end, and +-3 parses as -3 and falls to the
    // last test.
    if (ec != std::errc() || ptr != word.data() + word.size() || frames < 0) {
      error = "the key script has a bad wait: " + std::string(word);
      return false;
    }
    item.kind = ScriptItem::Kind::kWait;
    item.frames = frames;
  } else if (word.starts_with("shot:") || word.starts_with("dump:")) {
    item.kind = word.starts_with("shot:") ? ScriptItem::Kind::kShot : ScriptItem::Kind::kDump;
    item.path = std::string(word.substr(5));
    if (item.path.empty()) {
      error = "the key script names no file in " + std::string(word);
      return false;
    }
  } else if (word == "Ctrl+Break") {
    item.kind = ScriptItem::Kind::kBreak;
  } else if (auto key = KeyForName(word)) {
    item.kind = ScriptItem::Kind::kKey;
    item.key = *key;
  } else {
    error = "the key script names an unknown key: " + std::string(word);
    return false;
  }
  return true;
}

}  // namespace

bool ParseKeyScript(std::string_view script, std::vector<ScriptItem>& items, std::string& error) {
  size_t at = 0;
  while (true) {
    while (at < script.size() && IsBlank(script[at])) ++at;
    if (at >= script.size()) return true;
    if (script[at] == '\'') {
      std::string text;
      ++at;
      if (!ParseQuoted(script, at, text, error) || !ParseText(text, items, error)) return false;
      continue;
    }
    // A quote inside a word is plain text there, while a closing quote needs no blank after it:
    // 'ab'Enter types a, b and Enter.
    size_t end = at;
    while (end < script.size() && !IsBlank(script[end])) ++end;
    ScriptItem item;
    if (!ParseWord(script.substr(at, end - at), item, error)) return false;
    at = end;
    items.push_back(item);
  }
}

bool ScriptPlayer::RunDue(pc::Machine& machine, const Writer& write) {
  // A +5 met at frame 100 sets resumeFrame_ to 105, so calls at frames 101 to 104 return here.
  if (machine.Clock().FrameNumber() < resumeFrame_) return true;
  while (next_ < items_.size()) {
    const ScriptItem& item = items_[next_];
    switch (item.kind) {
      case ScriptItem::Kind::kWait:
        ++next_;
        resumeFrame_ = machine.Clock().FrameNumber() + uint64_t(item.frames);
        if (item.frames > 0) return true;
        break;
      case ScriptItem::Kind::kKey:
        // next_ stays on a refused key, so the next call tries the same key again.
        if (!machine.BiosServices().PushKey(item.key)) return true;
        ++next_;
        break;
      case ScriptItem::Kind::kBreak:
        machine.BiosServices().RequestBreak();
        ++next_;
        break;
      case ScriptItem::Kind::kShot:
      case ScriptItem::Kind::kDump:
        // Moved on before the write, so a shot or dump that fails is not tried again.
        ++next_;
        if (!write(item)) return false;
        break;
    }
  }
  return true;
}

bool ScriptPlayer::FinishAfterEnd(const Writer& write) {
  for (; next_ < items_.size(); ++next_) {
    const ScriptItem& item = items_[next_];
    if (item.kind != ScriptItem::Kind::kShot && item.kind != ScriptItem::Kind::kDump) continue;
    if (!write(item)) {
      ++next_;
      return false;
    }
  }
  return true;
}

}  // namespace host
