// tessera --render keeps what is not its own: inputs, files that are not pictures, the targets
// of links and whatever lies outside OUTDIR; and it says what it did without letting a name
// drive the user's terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/shown_name.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

ProcessResult Render(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> argv = {TESSERA_BINARY, "--render"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, directory);
}

std::size_t LineCount(const std::string& text) {
  return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

bool IsPng(const fs::path& path) {
  return ReadFile(path).starts_with("\x89PNG\r\n\x1a\n");
}

TEST(RenderSafety, APictureNeverReplacesAPieceOrAFileThatIsNoPicture) {
  TempDir dir;
  WriteFile(dir / "a.ans", "first piece");
  WriteFile(dir / "b.ans", "second piece");
  WriteFile(dir / "notes.txt", "keep me");
  ASSERT_EQ(Render({"old.png", "b.ans"}, dir.Path()).exitCode, 0);
  const struct {
    std::vector<std::string> arguments;
    const char* kept;
  } cases[] = {
      {{"a.ans", "b.ans"}, "a.ans"},          // the user meant two pieces
      {{"b.ans", "b.ans"}, "b.ans"},          // the piece as its own picture
      {{"notes.txt", "a.ans"}, "notes.txt"},  // a file that is no PNG
      {{"old.png", "old.png"}, "old.png"},    // a picture given as the piece
  };
  for (const auto& c : cases) {
    const std::string before = ReadFile(dir / c.kept);
    const ProcessResult result = Render(c.arguments, dir.Path());
    EXPECT_EQ(result.exitCode, 1) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    EXPECT_EQ(ReadFile(dir / c.kept), before) << c.kept;
  }
  // An older picture is replaced.
  const ProcessResult again = Render({"old.png", "a.ans"}, dir.Path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // A piece inside an OUTDIR batch is never a picture's target either.
  fs::create_directories(dir / "tree");
  WriteFile(dir / "tree" / "x.ans", "inside");
  WriteFile(dir / "tree" / "x.ans.png", "not a picture at all");
  const ProcessResult batch = Render({"tree/", "tree/x.ans"}, dir.Path());
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "tree" / "x.ans.png"), "not a picture at all");
}

TEST(RenderSafety, LinksAtThePicturesNameAreNotFollowed) {
  TempDir dir;
  WriteFile(dir / "art.ans", "art");
  WriteFile(dir / "target.png", "");  // an empty file: a picture could go there by name
  fs::create_symlink("target.png", dir / "link.png");
  const ProcessResult result = Render({"link.png", "art.ans"}, dir.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(LineCount(result.err), 1u) << result.err;
  EXPECT_EQ(ReadFile(dir / "target.png"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  // Screenshots go by the same rules.
  RunProcess({TESSERA_BINARY, "--headless", "--keys", "+20 shot:link.png Esc", "art.ans"},
             dir.Path());
  EXPECT_EQ(ReadFile(dir / "target.png"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
}

TEST(RenderSafety, NothingIsWrittenOutsideTheOutputFolder) {
  TempDir dir;
  fs::create_directories(dir / "art" / "sub");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "out");
  WriteFile(dir / "art" / "sub" / "x.ans", "deep");
  WriteFile(dir / "art" / "y.ans", "shallow");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "sub");
  fs::create_symlink(dir / "elsewhere" / "y.png", dir / "out" / "y.ans.png");
  const ProcessResult result = Render({"out/", "art"}, dir.Path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_NE(result.err.find("art/sub/x.ans: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("art/y.ans: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("2 of 2 failed"), std::string::npos) << result.err;
  // A single picture's folder must be there: none is made for it.
  const ProcessResult single = Render({"no/such/dir/x.png", "art/y.ans"}, dir.Path());
  EXPECT_EQ(single.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(RenderSafety, ABatchSkipsPicturesAndSaysHowMany) {
  TempDir dir;
  fs::create_directories(dir / "art");
  WriteFile(dir / "art" / "piece.ans", "art");
  WriteFile(dir / "art" / "20fobmain.png", "\x89PNG\r\n\x1a\n and the rest");
  WriteFile(dir / "art" / "scan.gif", "GIF89a and the rest");
  WriteFile(dir / "art" / "photo.jpg", "\xff\xd8\xff\xe0 and the rest");
  const ProcessResult result = Render({"out/", "art"}, dir.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(IsPng(dir / "out" / "piece.ans.png"));
  EXPECT_FALSE(fs::exists(dir / "out" / "20fobmain.png.png"));
  EXPECT_EQ(result.err, "tessera: skipped 3 of 4 files: pictures already (PNG, GIF or JPEG)\n");
  // Alone, a picture is refused.
  const ProcessResult alone = Render({"x.png", "art/scan.gif"}, dir.Path());
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(LineCount(alone.err), 1u);
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST(RenderSafety, ControlBytesInNamesReachTheTerminalEscaped) {
  TempDir dir;
  const std::string title = "t\x1b]0;owned\x07.ans";
  const std::string clear = "c\x1b[2J.ans";
  WriteFile(dir / title, "");  // empty: fails with its name in the message
  fs::create_directories(dir / "art");
  WriteFile(dir / "art" / clear, "");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"x.png", title},
                                                    {"x.png", "missing\x1b[2J.ans"},
                                                    {"out/", "art"},
                                                    {"--type", "\x1b[2J", "x.png", title},
                                                    {"--info",
                                                     "gone\x9b"
                                                     "2J"}}) {
    const ProcessResult result = Render(arguments, dir.Path());
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("\x9b"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\\x"), std::string::npos) << result.err;
  }
}

TEST(RenderSafety, ShownEscapesControlsAndBrokenUtf8Only) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain name.ans", "plain name.ans"},
      {"caf\xc3\xa9 \xe2\x96\x88.ans", "caf\xc3\xa9 \xe2\x96\x88.ans"},  // UTF-8 stays
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"t\x1b]0;x\x07", "t\\x1B]0;x\\x07"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},  // CSI as a UTF-8 character
      {"lone \x9b", "lone \\x9B"},       // CSI as a byte of its own
      {"cut \xe2\x96", "cut \\xE2\\x96"},
      {"long \xc0\xaf", "long \\xC0\\xAF"},  // an overlong "/"
      {"tab\tand\nline", "tab\\x09and\\x0Aline"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::Shown(c.text), c.shown) << c.shown;
}

}  // namespace
