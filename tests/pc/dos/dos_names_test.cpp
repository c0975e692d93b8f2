// DOS 8.3 names over host names: which names show as they are, the aliases of the others and
// their numbering, and name patterns matched field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/names.h"

namespace {

using pc::FcbName;

// The DOS names of host names given in byte order, as a listing asks for them.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sortedHostNames,
                                        pc::NameMemory* memory = nullptr) {
  // The views borrow from the caller's strings, which live until the call is over, and the result
  // holds strings of its own. With a null memory the numbering depends on this one list alone.
  const std::vector<std::string_view> views(sortedHostNames.begin(), sortedHostNames.end());
  return pc::AssignDosNames(views, memory);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The DOS name given to `name` among `names`.
std::string DosNameAmong(const std::vector<std::string>& names, const std::string& name) {
  // Aliases depend on the neighbours, so the whole directory is named and the one result is picked
  // out by its position: dos[i] belongs to sorted[i].
  const std::vector<std::string> sorted = Sorted(names);
  const std::vector<std::string> dos = AssignDosNames(sorted);
  const auto at = std::find(sorted.begin(), sorted.end(), name);
  // "<missing>" can't equal a DOS name, so a slip in a test's list fails the comparison instead of
  // reading past the end.
  return at == sorted.end() ? "<missing>" : dos[size_t(at - sorted.begin())];
}

TEST(DosNames, ValidNamesAreThoseDosCanShowAsTheyStand) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Length is checked for each field and not for the whole. "~$!#%&'().{}@" uses accepted
  // characters but has nine before the dot, one too many, while "{}@^_`-!.#$%" has exactly eight
  // and three.
  const Case cases[] = {
      {"ART.ANS", true},
      {"art.ans", true},
      {"README", true},
      {"12345678.123", true},
      {"A", true},
      {"x.y", true},
      {"~$!#%&'().{}@", false},
      {"a~1.txt", true},
      {"{}@^_`-!.#$%", true},
      {"123456789", false},
      {"ABC.ANSI", false},
      {"a.b.c", false},
      {"name.", false},
      {".profile", false},
      {".", false},
      {"", false},
      {"with space", false},
      {"a+b.txt", false},
      {"a,b", false},
      {"a[1]", false},
      {"semi;", false},
      {"x=y", false},
      {"back\\slash", false},
      {"caf\xC3\xA9", false},
      {"bad\xFF", false},
      {"tab\there", false},
      {"bell\a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::IsValidDosName(c.name), c.valid) << c.name;
  }
}

TEST(DosNames, ValidNamesShowUpperCasedAndOthersGetAliases) {
  // The names are given together, as in one directory, but no two share a basis and extension, so
  // the aliases here all end in ~1.
  const std::vector<std::string> names = {"art.ans",          "long-host-name.ans",
                                          "README",           ".profile",
                                          "archive.tar.gz",   "with space.txt",
                                          "caf\xC3\xA9.asc",  "raw\xFF\xFE.bin",
                                          "ctrl\x01\x1f.ans", "...",
                                          "noext-long-name",  ".hidden.config"};
  struct Case {
    const char* host;
    const char* dos;
  };
  // An alias is the cleaned basis cut to leave room for the number: "long-host-name" gives the six
  // characters LONG-H and then ~1. For ".hidden.config" the leading dot goes, HIDDEN fits, and the
  // extension is cut to CON. In "..." nothing is left once the dots go, so "_" serves as the
  // basis.
  const Case cases[] = {
      {"art.ans", "ART.ANS"},
      {"long-host-name.ans", "LONG-H~1.ANS"},
      {"README", "README"},
      {".profile", "PROFIL~1"},            // leading dots go
      {"archive.tar.gz", "ARCHIV~1.GZ"},   // the extension is what follows the last dot
      {"with space.txt", "WITHSP~1.TXT"},  // blanks go
      {"caf\xC3\xA9.asc", "CAF_~1.ASC"},   // one UTF-8 character, one "_"
      {"raw\xFF\xFE.bin", "RAW__~1.BIN"},  // bytes that are not UTF-8, one "_" each
      {"ctrl\x01\x1f.ans", "CTRL__~1.ANS"},
      {"...", "_~1"},
      {"noext-long-name", "NOEXT-~1"},
      {".hidden.config", "HIDDEN~1.CON"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosNameAmong(names, c.host), c.dos) << c.host;
  }
}

TEST(DosNames, AliasesNeverHoldWhatDosCannotShow) {
  std::vector<std::string> names;
  // Tries each byte a host name can hold, in the name and in the extension at once. Zero and "/"
  // are left out because no host name can contain them, which leaves 254 names.
  for (int c = 1; c < 256; ++c) {
    if (c == '/') continue;
    names.push_back(std::string("n") + char(c) + "x." + char(c) + "e");
  }
  const std::vector<std::string> sorted = Sorted(names);
  const std::vector<std::string> dos = AssignDosNames(sorted);
  std::set<std::string> distinct(dos.begin(), dos.end());
  // Many of these bytes turn into the same substitute, so the names collide heavily and must be
  // told apart by number.
  EXPECT_EQ(distinct.size(), dos.size());
  for (const std::string& name : dos) {
    EXPECT_LE(name.size(), 12u) << name;
    for (char c : name) {
      EXPECT_TRUE(pc::IsDosNameChar(c) || c == '.') << name;
      EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
    }
  }
}

TEST(DosNames, NamesEqualButForCaseGetDistinctDosNames) {
  // All three fold to README.TXT, and one directory can't show that twice. README is six
  // characters long, so ~1 and ~2 fit without cutting it.
  const std::vector<std::string> sorted = Sorted({"readme.txt", "README.TXT", "ReadMe.Txt"});
  const std::vector<std::string> dos = AssignDosNames(sorted);
  // Byte order: README.TXT, ReadMe.Txt, readme.txt. The first keeps the plain name.
  ASSERT_EQ(sorted[0], "README.TXT");
  EXPECT_EQ(dos, (std::vector<std::string>{"README.TXT", "README~1.TXT", "README~2.TXT"}));
}

TEST(DosNames, AliasesSkipNamesThatAreTakenByRealNames) {
  // "longna~1.ans" sorts last of the three, as "~" is 7Eh and "m" 6Dh, and still keeps its name.
  // Valid names must therefore be settled before aliases are numbered, or longname-one.ans would
  // take LONGNA~1.ANS first.
  const std::vector<std::string> names = {"longna~1.ans", "longname-one.ans", "longname-two.ans"};
  EXPECT_EQ(DosNameAmong(names, "longna~1.ans"), "LONGNA~1.ANS");
  EXPECT_EQ(DosNameAmong(names, "longname-one.ans"), "LONGNA~2.ANS");
  EXPECT_EQ(DosNameAmong(names, "longname-two.ans"), "LONGNA~3.ANS");
}

TEST(DosNames, NumbersAreGivenInByteOrderAndShortenTheBasisAsTheyGrow) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    // The zeros make byte order the same as number order, so dos[i] is the alias of picture i.
    names.push_back("picture-" +
                    std::string(i < 10    ? "00"
                                : i < 100 ? "0"
                                          : "") +
                    std::to_string(i) + ".ans");
  }
  const std::vector<std::string> sorted = Sorted(names);
  const std::vector<std::string> dos = AssignDosNames(sorted);
  // Name and number together stay within eight characters: PICTUR~1 has six letters, PICTU~10 five
  // and PICT~100 four. As numbering starts at 1, index 9 is the first with two digits and index 99
  // the first with three.
  EXPECT_EQ(dos[0], "PICTUR~1.ANS");
  EXPECT_EQ(dos[8], "PICTUR~9.ANS");
  EXPECT_EQ(dos[9], "PICTU~10.ANS");
  EXPECT_EQ(dos[98], "PICTU~99.ANS");
  EXPECT_EQ(dos[99], "PICT~100.ANS");
  std::set<std::string> distinct(dos.begin(), dos.end());
  EXPECT_EQ(distinct.size(), dos.size());
}

TEST(DosNames, TheAliasesDependOnlyOnTheNames) {
  // The same names, listed by the host in another order, give the same aliases.
  std::vector<std::string> names = {"zeta-long.ans", "alpha-long.ans", "alpha-longer.ans",
                                    "Alpha-Long.ans", "x.y"};
  // Sorting before the call is what takes the host's order out of the result; the function itself
  // expects byte order.
  const std::vector<std::string> first = AssignDosNames(Sorted(names));
  std::reverse(names.begin(), names.end());
  const std::vector<std::string> second = AssignDosNames(Sorted(names));
  EXPECT_EQ(first, second);
}

TEST(DosNames, WithAMemoryNamesKeepTheirDosNamesWhileTheDirectoryChanges) {
  // The one memory goes through the three calls below and stands for one directory over time, so
  // their order matters.
  pc::NameMemory memory;
  const std::vector<std::string> before = {"long-name-b.ans", "long-name-c.ans"};
  EXPECT_EQ(AssignDosNames(before, &memory),
            (std::vector<std::string>{"LONG-N~1.ANS", "LONG-N~2.ANS"}));
  // A name that sorts first arrives, and one goes: the others keep their aliases, the new one
  // gets a number never given before in this directory.
  const std::vector<std::string> after = {"long-name-a.ans", "long-name-c.ans"};
  // long-name-b.ans is gone, but its ~1 stays reserved, so the newcomer gets ~3 and not the
  // free-looking ~1. That is what lets b return to its old alias in the next call.
  EXPECT_EQ(AssignDosNames(after, &memory),
            (std::vector<std::string>{"LONG-N~3.ANS", "LONG-N~2.ANS"}));
  const std::vector<std::string> again = {"long-name-a.ans", "long-name-b.ans", "long-name-c.ans"};
  EXPECT_EQ(AssignDosNames(again, &memory),
            (std::vector<std::string>{"LONG-N~3.ANS", "LONG-N~1.ANS", "LONG-N~2.ANS"}));
  // Without the memory, the same names are numbered in byte order.
  EXPECT_EQ(AssignDosNames(again),
            (std::vector<std::string>{"LONG-N~1.ANS", "LONG-N~2.ANS", "LONG-N~3.ANS"}));
}

TEST(DosNames, WithAMemoryAValidNameStillShowsAsItStands) {
  // A remembered name must not block a valid one for good. If ART.ANS stayed reserved for the
  // absent host file, art.ans would be shown under an alias although nothing else in the directory
  // uses the plain name.
  pc::NameMemory memory;
  EXPECT_EQ(AssignDosNames(std::vector<std::string>{"ART.ANS"}, &memory),
            std::vector<std::string>{"ART.ANS"});
  // ART.ANS went; art.ans came: DOS shows ART.ANS again.
  EXPECT_EQ(AssignDosNames(std::vector<std::string>{"art.ans"}, &memory),
            std::vector<std::string>{"ART.ANS"});
  // Both are back: the one that had the name first keeps it.
  EXPECT_EQ(AssignDosNames(Sorted({"art.ans", "ART.ANS"}), &memory),
            (std::vector<std::string>{"ART.ANS", "ART~1.ANS"}));
}

TEST(DosNames, ManyNamesOfOneBasisAllGetDistinctAliases) {
  std::vector<std::string> names;
  // The numbers reach 10000, which with the tilde takes six of the eight characters and leaves two
  // for the basis, as in SA~10000.ANS.
  for (int i = 0; i < 10000; ++i) names.push_back("same-basis-" + std::to_string(i) + ".ans");
  const std::vector<std::string> dos = AssignDosNames(Sorted(names));
  std::set<std::string> distinct(dos.begin(), dos.end());
  EXPECT_EQ(distinct.size(), names.size());
  for (const std::string& name : dos) EXPECT_LE(name.size(), 12u) << name;
}

// An FcbName holds eight characters of name and three of extension, padded with blanks and without
// a dot. As one string of 11 it can be compared with the literals below.
std::string Fcb(const FcbName& fcb) {
  return std::string(fcb.begin(), fcb.end());
}

TEST(DosNames, PatternsAreReadAsDosReadsThem) {
  struct Case {
    const char* pattern;
    const char* fcb;  // nullptr: refused
  };
  // A star fills the rest of its own field with "?" and does not cross the dot. "a*b.t*" becomes A
  // and seven "?", then T and two. A lone "*" leaves the extension blank, so it stands for names
  // without one. "." and ".." are kept as names, while ".ANS" is refused for having no name before
  // the dot.
  const Case cases[] = {
      {"*.*", "???????????"},
      {"*", "????????   "},
      {"*.ANS", "????????ANS"},
      {"a*b.t*", "A???????T??"},  // what follows a star in its field is ignored
      {"?", "?          "},
      {"ART.ANS", "ART     ANS"},
      {"verylongname.ansi", "VERYLONGANS"},
      {"x.", "X          "},
      {".", ".          "},
      {"..", "..         "},
      {"", nullptr},
      {".ANS", nullptr},
      {"a.b.c", nullptr},
      {"a b", nullptr},
      {"a+b", nullptr},
      {"caf\xC3\xA9", nullptr},
  };
  for (const Case& c : cases) {
    FcbName fcb;
    const bool parsed = pc::ParsePattern(c.pattern, fcb);
    EXPECT_EQ(parsed, c.fcb != nullptr) << c.pattern;
    // The result is looked at only when the pattern was both accepted and meant to be; a refused
    // one has no promised content.
    if (parsed && c.fcb != nullptr) {
      EXPECT_EQ(Fcb(fcb), c.fcb) << c.pattern;
    }
  }
}

TEST(DosNames, NameAndExtensionAreMatchedSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Both sides are compared position by position in the padded form. "?.*" does not match AB
  // because the second position asks for a blank, and "A*Z.ANS" matches ABC.ANS because the Z
  // after the star has already been dropped.
  const Case cases[] = {
      {"*.*", "ART.ANS", true},     {"*.*", "README", true}, {"*.*", "..", true},
      {"*", "README", true},        {"*", "ART.ANS", false}, {"*.ANS", "ART.ANS", true},
      {"*.ANS", "ART.ASC", false},  {"*.ANS", "..", false},  {"A?T.ANS", "ART.ANS", true},
      {"AR?.ANS", "AR.ANS", true},  // "?" also matches the blank that pads a field
      {"A*Z.ANS", "ABC.ANS", true}, {"*.A*", "X.ASC", true}, {"*.A*", "X", false},
      {"ART", "ART.ANS", false},    {"ART.*", "ART", true},  {"ART.*", "ARTS.ANS", false},
      {"?.*", "AB", false},         {".", ".", true},        {".", "..", false},
  };
  for (const Case& c : cases) {
    FcbName pattern;
    // ASSERT and not EXPECT, since comparing with a pattern that failed to parse would mean
    // nothing.
    ASSERT_TRUE(pc::ParsePattern(c.pattern, pattern)) << c.pattern;
    EXPECT_EQ(pc::FcbMatches(pattern, pc::FcbOf(c.name)), c.matches)
        << c.pattern << " against " << c.name;
  }
}

TEST(DosNames, PathComponentsAreCheckedAndCutAsDosCutsThem) {
  struct Case {
    const char* component;
    const char* dosName;  // nullptr: refused
    const char* asTyped;
  };
  // A path component gives two results with the same cuts: one in capitals to look up as a DOS
  // name, and one that keeps the case as typed. "VeryLongName.Text" is cut to eight and three
  // characters in both, as VERYLONG.TEX and VeryLong.Tex. Wildcards, which patterns accept, are
  // refused here.
  const Case cases[] = {
      {"wug.app", "WUG.APP", "wug.app"},
      {"VeryLongName.Text", "VERYLONG.TEX", "VeryLong.Tex"},
      {"name.", "NAME", "name"},
      {"longna~1.ans", "LONGNA~1.ANS", "longna~1.ans"},
      {"*.ans", nullptr, nullptr},
      {"a?", nullptr, nullptr},
      {"a.b.c", nullptr, nullptr},
      {".ans", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"sp ace", nullptr, nullptr},
      {"a|b", nullptr, nullptr},
      {"bad\xFF", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string dosName;
    std::string asTyped;
    const bool ok = pc::CanonicalComponent(c.component, dosName, asTyped);
    EXPECT_EQ(ok, c.dosName != nullptr) << c.component;
    // The literals are null for refused components, and comparing a std::string with a null
    // pointer is undefined, so both conditions are needed.
    if (ok && c.dosName != nullptr) {
      EXPECT_EQ(dosName, c.dosName) << c.component;
      EXPECT_EQ(asTyped, c.asTyped) << c.component;
    }
  }
}

}  // namespace
