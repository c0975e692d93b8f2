#include "pc/dos/names.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pc {
namespace {

constexpr char kPad = ' ';
constexpr char kAnyChar = '?';
constexpr char kAnyRest = '*';
constexpr char kAliasMark = '~';
constexpr char kReplacement = '_';  // stands in an alias for what DOS cannot show
constexpr size_t kFcbChars = kDosNameChars + kDosExtensionChars;
constexpr unsigned kAliasesAhead = 4;  // how far ahead an alias's place in memory is fetched

// Besides letters and digits, the punctuation DOS accepts in names.
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_`{}~";

bool IsUtf8Continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Appends the alias characters of one part of a host name: allowed characters upper-cased,
// blanks and dots dropped, anything else (one UTF-8 character, or one stray byte) as "_".
void AppendBasis(std::string_view part, size_t limit, std::string& out) {
  for (size_t i = 0; i < part.size() && out.size() < limit; ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (IsDosNameChar(char(c))) {
      out += UpperAscii(char(c));
      continue;
    }
    out += kReplacement;
    if (c >= 0xC0) {
      while (i + 1 < part.size() && IsUtf8Continuation(static_cast<unsigned char>(part[i + 1]))) {
        ++i;
      }
    }
  }
}

struct AliasBasis {
  std::string name;       // at most 6 characters, never empty
  std::string extension;  // at most 3 characters
};

AliasBasis BasisOf(std::string_view hostName) {
  std::string_view rest = hostName;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);  // ".profile" -> PROFILE
  const size_t dot = rest.rfind('.');
  AliasBasis basis;
  AppendBasis(rest.substr(0, dot), kAliasBasisChars, basis.name);
  if (dot != std::string_view::npos) {
    AppendBasis(rest.substr(dot + 1), kDosExtensionChars, basis.extension);
  }
  if (basis.name.empty()) basis.name = std::string(1, kReplacement);
  return basis;
}

size_t DecimalDigits(unsigned n) {
  size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

std::string AliasName(const AliasBasis& basis, unsigned number) {
  // The number takes room from the basis: LONGNA~9, LONGN~10.
  const size_t digits = std::min(DecimalDigits(number), kDosNameChars - 1);
  const size_t keep = std::min(basis.name.size(), kDosNameChars - 1 - digits);
  std::string alias = basis.name.substr(0, keep);
  alias += kAliasMark;
  alias += std::to_string(number);
  if (!basis.extension.empty()) alias += "." + basis.extension;
  return alias;
}

// Fills one field of an FCB-form pattern; false for a character DOS refuses.
bool FillPatternField(std::string_view part, char* field, size_t width) {
  std::fill(field, field + width, kPad);
  size_t at = 0;
  for (char c : part) {
    if (c == kAnyRest) {
      std::fill(field + at, field + width, kAnyChar);
      return true;  // whatever follows the star in this field is ignored, as DOS does
    }
    if (c != kAnyChar && !IsDosNameChar(c)) return false;
    if (at < width) field[at++] = UpperAscii(c);
  }
  return true;
}

}  // namespace

bool IsDosNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kDosPunctuation.find(c) != std::string_view::npos;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool IsValidDosName(std::string_view hostName) {
  const size_t dot = hostName.find('.');
  const std::string_view name = hostName.substr(0, dot);
  if (name.empty() || name.size() > kDosNameChars) return false;
  if (!std::all_of(name.begin(), name.end(), IsDosNameChar)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = hostName.substr(dot + 1);
  return !extension.empty() && extension.size() <= kDosExtensionChars &&
         std::all_of(extension.begin(), extension.end(), IsDosNameChar);
}

ShortNameTable::Key ShortNameTable::KeyOf(std::string_view name) {
  Key key;
  if (!name.empty())
    std::memcpy(key.words.data(), name.data(), std::min(name.size(), kShortNameBytes));
  return key;
}

size_t ShortNameTable::HomeOf(const Key& key) const {
  // The last steps of splitmix64 over the key's bytes: every byte moves every bit of the slot.
  uint64_t hash = (uint64_t(key.words[0]) | uint64_t(key.words[1]) << 32) ^
                  (uint64_t(key.words[2]) * 0x9E3779B97F4A7C15u);
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
  hash ^= hash >> 31;
  return size_t(hash) & (slots_.size() - 1);
}

void ShortNameTable::Prefetch(std::string_view name) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[HomeOf(KeyOf(name))]);
}

size_t ShortNameTable::SlotOf(const Key& key) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = HomeOf(key);; at = (at + 1) & mask) {
    if (slots_[at].key == key || slots_[at].key == Key{}) return at;
  }
}

void ShortNameTable::Reserve(size_t count) {
  if (slots_.size() >= count * 2 && !slots_.empty()) return;
  std::vector<Slot> old = std::move(slots_);
  size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  slots_.assign(capacity, Slot{});
  for (const Slot& slot : old) {
    if (slot.key != Key{}) slots_[SlotOf(slot.key)] = slot;
  }
}

void ShortNameTable::Grow() {
  if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) Reserve(std::max<size_t>(1, size_ * 2));
}

const uint32_t* ShortNameTable::Find(std::string_view name) const {
  if (slots_.empty() || name.size() > kShortNameBytes) return nullptr;
  const Slot& slot = slots_[SlotOf(KeyOf(name))];
  return slot.key == Key{} ? nullptr : &slot.value;
}

uint32_t& ShortNameTable::At(std::string_view name, uint32_t initial) {
  Grow();
  const Key key = KeyOf(name);
  Slot& slot = slots_[SlotOf(key)];
  if (slot.key == Key{}) {
    slot = {key, initial};
    ++size_;
  }
  return slot.value;
}

bool ShortNameTable::Insert(std::string_view name, uint32_t value) {
  const size_t before = size_;
  At(name, value);
  return size_ != before;
}

namespace {

// Names given a DOS name earlier in the run keep it.
void KeepRememberedNames(std::span<const std::string_view> names, const NameMemory& memory,
                         ShortNameTable& taken, std::vector<std::string>& dosNames) {
  auto known = memory.dosNameOf.begin();
  for (size_t i = 0; i < names.size(); ++i) {
    while (known != memory.dosNameOf.end() && memory.HostName(*known) < names[i]) ++known;
    if (known == memory.dosNameOf.end()) break;
    if (memory.HostName(*known) == names[i] && taken.Insert(known->dosName, uint32_t(i))) {
      dosNames[i] = known->dosName;
    }
  }
}

// Names DOS can show keep them; of names equal but for case, the first in byte order.
void KeepValidNames(std::span<const std::string_view> names, ShortNameTable& taken,
                    std::vector<std::string>& dosNames) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (!dosNames[i].empty() || !IsValidDosName(names[i])) continue;
    std::string upper = UpperAscii(names[i]);
    if (taken.Insert(upper, uint32_t(i))) dosNames[i] = std::move(upper);
  }
}

// Every other name gets the first free number of its basis, so each alias costs O(1).
void GiveAliases(std::span<const std::string_view> names, NameMemory* memory, ShortNameTable& taken,
                 std::vector<std::string>& dosNames) {
  ShortNameTable nextNumber;
  if (memory != nullptr)
    memory->aliasesGiven.Reserve(memory->aliasesGiven.Size() + dosNames.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!dosNames[i].empty()) continue;
    const AliasBasis basis = BasisOf(names[i]);
    uint32_t& number = nextNumber.At(basis.name + "." + basis.extension, 1);
    // A number is free when neither a present name nor an alias given before has it.
    for (;;) {
      dosNames[i] = AliasName(basis, number++);
      if (taken.Contains(dosNames[i])) continue;
      if (memory == nullptr || memory->aliasesGiven.Insert(dosNames[i])) break;
    }
    taken.Insert(dosNames[i], uint32_t(i));
    // Big directories hold runs of names of one basis: the alias that a name a few places on
    // would take is looked for in memory now, while this name's work goes on.
    const std::string ahead = AliasName(basis, number + kAliasesAhead);
    taken.Prefetch(ahead);
    if (memory != nullptr) memory->aliasesGiven.Prefetch(ahead);
  }
}

// The memory learns the new names; a name it knows keeps what it had.
void LearnNames(std::span<const std::string_view> names, const std::vector<std::string>& dosNames,
                NameMemory& memory) {
  NameMemory merged;
  merged.dosNameOf.reserve(memory.dosNameOf.size() + names.size());
  const auto keep = [&](std::string_view hostName, std::string dosName) {
    merged.dosNameOf.push_back(
        {merged.hostNames.size(), uint32_t(hostName.size()), std::move(dosName)});
    merged.hostNames += hostName;
  };
  auto old = memory.dosNameOf.begin();
  const auto end = memory.dosNameOf.end();
  for (size_t i = 0; i < names.size(); ++i) {
    if (!merged.dosNameOf.empty() && merged.HostName(merged.dosNameOf.back()) == names[i]) {
      continue;
    }
    for (; old != end && memory.HostName(*old) < names[i]; ++old) {
      keep(memory.HostName(*old), std::move(old->dosName));
    }
    if (old != end && memory.HostName(*old) == names[i]) {
      keep(names[i], std::move(old->dosName));
      ++old;
    } else {
      keep(names[i], dosNames[i]);
    }
  }
  for (; old != end; ++old) keep(memory.HostName(*old), std::move(old->dosName));
  memory.hostNames = std::move(merged.hostNames);
  memory.dosNameOf = std::move(merged.dosNameOf);
}

}  // namespace

std::vector<std::string> AssignDosNames(std::span<const std::string_view> sortedHostNames,
                                        NameMemory* memory, ShortNameTable* present) {
  std::vector<std::string> dosNames(sortedHostNames.size());
  // The names present now.
  ShortNameTable ownTable;
  ShortNameTable& taken = present != nullptr ? *present : ownTable;
  taken.Reserve(taken.Size() + sortedHostNames.size());
  if (memory != nullptr && !memory->dosNameOf.empty()) {
    KeepRememberedNames(sortedHostNames, *memory, taken, dosNames);
  }
  KeepValidNames(sortedHostNames, taken, dosNames);
  GiveAliases(sortedHostNames, memory, taken, dosNames);
  if (memory != nullptr) LearnNames(sortedHostNames, dosNames, *memory);
  return dosNames;
}

FcbName FcbOf(std::string_view dosName) {
  FcbName fcb;
  fcb.fill(kPad);
  if (dosName == "." || dosName == "..") {
    std::copy(dosName.begin(), dosName.end(), fcb.begin());
    return fcb;
  }
  const size_t dot = dosName.find('.');
  const std::string_view name = dosName.substr(0, std::min(dot, kDosNameChars));
  std::copy(name.begin(), name.end(), fcb.begin());
  if (dot != std::string_view::npos) {
    const std::string_view extension = dosName.substr(dot + 1, kDosExtensionChars);
    std::copy(extension.begin(), extension.end(), fcb.begin() + kDosNameChars);
  }
  return fcb;
}

bool ParsePattern(std::string_view pattern, FcbName& fcb) {
  if (pattern == "." || pattern == "..") {
    fcb = FcbOf(pattern);
    return true;
  }
  const size_t dot = pattern.find('.');
  const std::string_view name = pattern.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  if (name.empty() || extension.find('.') != std::string_view::npos) return false;
  return FillPatternField(name, fcb.data(), kDosNameChars) &&
         FillPatternField(extension, fcb.data() + kDosNameChars, kDosExtensionChars);
}

bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < kFcbChars; ++i) {
    if (pattern[i] != kAnyChar && pattern[i] != name[i]) return false;
  }
  return true;
}

bool CanonicalComponent(std::string_view component, std::string& dosName, std::string& asTyped) {
  std::string_view rest = component;
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);  // "NAME." is "NAME"
  const size_t dot = rest.find('.');
  std::string_view name = rest.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  if (name.empty() || extension.find('.') != std::string_view::npos) return false;
  if (!std::all_of(name.begin(), name.end(), IsDosNameChar) ||
      !std::all_of(extension.begin(), extension.end(), IsDosNameChar)) {
    return false;
  }
  name = name.substr(0, kDosNameChars);
  extension = extension.substr(0, kDosExtensionChars);
  asTyped = std::string(name);
  if (!extension.empty()) asTyped += "." + std::string(extension);
  dosName = UpperAscii(asTyped);
  return true;
}

}  // namespace pc
