// The command line as DOS hands it over, and the split of a path into its three parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "support/test_support.h"

namespace {

using namespace testing_support;

// A run of separators makes one gap, so a tail of only spaces gives no arguments. Each case gets
// its own Dos, so an earlier command line can't carry over.
TEST(DosCommandLine, ArgumentsAreSplitAtCharactersUpTo20hWithoutQuoting) {
  struct Case {
    std::string tail;
    std::vector<std::string> arguments;
  };
  // The literal with control bytes is split because a hex escape takes in the hex digits after it:
  // "\x01c" would be the single byte 1Ch.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"ART.ANS", {"ART.ANS"}},
      {"  *.ANS   /#  ", {"*.ANS", "/#"}},
      {"a\tb\x01"
       "c\x1F"
       "d",
       {"a", "b", "c", "d"}},
      {"\"two words\"", {"\"two", "words\""}},  // no quoting
      {"C:\\ART\\ x", {"C:\\ART\\", "x"}},
      {"caf\xC3\xA9 \x7F", {"caf\xC3\xA9", "\x7F"}},  // bytes above 20h are argument bytes
  };
  for (const Case& c : cases) {
    TempDir root;
    pc::Dos dos(pc::DosOptions{root.Path().string(), root.Path().string()});
    dos.SetCommandLine("C:\\TESSERA.EXE", c.tail);
    ASSERT_EQ(dos.ParamCount(), int(c.arguments.size())) << c.tail;
    for (size_t i = 0; i < c.arguments.size(); ++i) {
      EXPECT_EQ(dos.ParamStr(int(i + 1)), c.arguments[i]) << c.tail;
    }
    // Index 0 is the program's path and isn't counted by ParamCount. An index outside the range on
    // either side gives an empty string.
    EXPECT_EQ(dos.ParamStr(0), "C:\\TESSERA.EXE");
    EXPECT_EQ(dos.ParamStr(int(c.arguments.size() + 1)), "");
    EXPECT_EQ(dos.ParamStr(-1), "");
  }
}

TEST(DosCommandLine, TheTailHoldsAt126Characters) {
  TempDir root;
  pc::Dos dos(pc::DosOptions{root.Path().string(), root.Path().string()});
  const std::string first(120, 'a');
  // 120 letters and a space fill 121 characters, so the second argument starts at 122 and is cut
  // after its fifth letter. The "/#" is lost too, which leaves two arguments.
  dos.SetCommandLine("C:\\ENLIST.EXE", first + " bcdefgh /#");
  ASSERT_EQ(dos.ParamCount(), 2);
  EXPECT_EQ(dos.ParamStr(1), first);
  EXPECT_EQ(dos.ParamStr(2), "bcdef");  // characters 122 to 126; the rest never reaches DOS
}

TEST(DosCommandLine, WithoutACommandLineThereAreNoArguments) {
  TempDir root;
  pc::Dos dos(pc::DosOptions{root.Path().string(), root.Path().string()});
  EXPECT_EQ(dos.ParamCount(), 0);
  EXPECT_EQ(dos.ParamStr(1), "");
}

// The name ends at the first dot after the directory, so "A.B.C" gives "A" and ".B.C". The name
// holds 8 characters and the extension 4 with its dot.
TEST(DosSplitPath, SplitsIntoDirectoryNameAndExtensionEachCut) {
  struct Case {
    std::string path;
    std::string dir;
    std::string name;
    std::string ext;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"ART.ANS", "", "ART", ".ANS"},
      {"C:\\ART\\", "C:\\ART\\", "", ""},
      {"C:\\ART", "C:\\", "ART", ""},
      {"C:ART.ANS", "C:", "ART", ".ANS"},
      {"D:", "D:", "", ""},
      {"PICTURES\\.ANS", "PICTURES\\", "", ".ANS"},
      {"VERYLONGNAME.ANSI", "", "VERYLONG", ".ANS"},
      {"A.B.C", "", "A", ".B.C"},
      {"A.TOOLONG", "", "A", ".TOO"},
      {"DIR.X\\FILE", "DIR.X\\", "FILE", ""},
      {"*.*", "", "*", ".*"},
      {"a/b.c", "", "a/b", ".c"},  // only "\" and ":" end the directory
      {std::string(70, 'D') + "\\F.E", std::string(67, 'D'), "F", ".E"},  // cut to 67
  };
  for (const Case& c : cases) {
    // Starting from junk shows that SplitPath also overwrites the parts that come out empty.
    std::string dir = "junk";
    std::string name = "junk";
    std::string ext = "junk";
    pc::SplitPath(c.path, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

}  // namespace
