#pragma once
// DOS 8.3 names over host names: which host names DOS can show as they are, the stable
// aliases of all the others, and name patterns matched field by field as DOS matches them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

constexpr size_t kDosNameChars = 8;       // before the dot
constexpr size_t kDosExtensionChars = 3;  // after it
constexpr size_t kAliasBasisChars = 6;    // "LONGNA" of "LONGNA~1.ANS"

// A character DOS allows in a name (ASCII only: host bytes above 7Fh are UTF-8, not CP437).
bool IsDosNameChar(char c);
char UpperAscii(char c);
std::string UpperAscii(std::string_view text);

// A host name that DOS can show as it stands, upper-cased: at most 8 characters, one dot and
// at most 3, every character one that DOS allows.
bool IsValidDosName(std::string_view hostName);

// Names of at most kShortNameBytes bytes and no NUL (every DOS name, every alias's basis),
// each with a number, in one flat array probed in order: no allocation per name.
constexpr size_t kShortNameBytes = 12;

class ShortNameTable {
 public:
  // Room for `count` names without growing.
  void Reserve(size_t count);
  // The number kept with a name, or nothing; a longer name is never there.
  const uint32_t* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // Asks the processor for the memory where a name would be, ahead of a Find or Insert.
  void Prefetch(std::string_view name) const;
  // Keeps a name with `value` unless it is there already; false when it was.
  bool Insert(std::string_view name, uint32_t value = 0);
  // The number kept with a name, kept as `initial` first when the name is new.
  uint32_t& At(std::string_view name, uint32_t initial);
  size_t Size() const { return size_; }

 private:
  struct Key {  // the name's bytes, zero-padded; all zeros is a free slot
    std::array<uint32_t, kShortNameBytes / sizeof(uint32_t)> words{};
    bool operator==(const Key& other) const {  // three compares, not a call to memcmp
      return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2];
    }
  };
  struct Slot {
    Key key{};
    uint32_t value = 0;
  };
  static Key KeyOf(std::string_view name);
  size_t HomeOf(const Key& key) const;  // where the search for the key begins
  size_t SlotOf(const Key& key) const;  // where the key is, or the free slot it would take
  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t size_ = 0;
};

// The DOS names one directory's host names were given earlier in this run. A name keeps its DOS
// name while the directory changes around it, so a name the program has seen goes on meaning
// the same file; an alias once given is not given to another name.
struct NameMemory {
  // A host name (bytes of `hostNames`) and its DOS name, in the host names' byte order: a
  // listing reads and extends it in one pass beside its own sorted names.
  struct Known {
    size_t offset = 0;
    uint32_t size = 0;
    std::string dosName;
  };
  std::string hostNames;
  std::vector<Known> dosNameOf;
  ShortNameTable aliasesGiven;

  std::string_view HostName(const Known& known) const {
    return std::string_view(hostNames).substr(known.offset, known.size);
  }
};

// The DOS names of a directory's host names, given in byte order; names that are valid DOS
// names keep them (the first of names equal but for case), every other one gets an alias
// "BASIS~N.EXT" numbered in byte order. Without a memory it depends on the names alone; with
// one, names given before keep what they had, and the memory learns the new ones. `present`,
// when given, receives every DOS name with the place of its host name.
std::vector<std::string> AssignDosNames(std::span<const std::string_view> sortedHostNames,
                                        NameMemory* memory = nullptr,
                                        ShortNameTable* present = nullptr);

// A name as DOS stores it in a directory entry: 8 characters of name and 3 of extension,
// padded with blanks ("LONGNA~1ANS"). Patterns use the same form with "?" for any character.
using FcbName = std::array<char, kDosNameChars + kDosExtensionChars>;

FcbName FcbOf(std::string_view dosName);  // "." and ".." stay as they are
// A search pattern ("*.ANS", "A?B*.*") as DOS reads it: "*" fills its field with "?",
// characters beyond a field are dropped. False for a name DOS would refuse.
bool ParsePattern(std::string_view pattern, FcbName& fcb);
bool FcbMatches(const FcbName& pattern, const FcbName& name);

// One component of a DOS path as DOS reads it: letters upper-cased, the name cut to 8 and the
// extension to 3 characters, a trailing dot dropped. `asTyped` keeps the caller's case (the
// host name of a file that DOS creates). False for a wildcard or a character DOS refuses.
bool CanonicalComponent(std::string_view component, std::string& dosName, std::string& asTyped);

}  // namespace pc
