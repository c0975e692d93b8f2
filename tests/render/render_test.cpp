// tessera --render, run as a user runs it: whole pieces as PNG files, alone and in batches.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A cell's size in pixels when nothing asks for eight dots. The tests multiply by it to turn
// columns and rows into picture sizes: 80 columns are 720 pixels wide and 3 rows are 48 pixels
// high.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr uint32_t kRowLimit = 32767;  // the interpreter's deepest row

// Callers give the arguments in command-line order: options first, then the picture or OUTDIR,
// then the pieces. Relative names are meant to resolve in the directory given.
ProcessResult Render(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> argv = {TESSERA_BINARY, "--render"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, directory);
}

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  // Points at the three colour bytes of one pixel. Rows follow each other from the top without
  // padding, so in a picture 720 wide At(2, 1) starts at byte (720 + 2) * 3 = 2166. Nothing checks
  // the range: x must be below width and y below height.
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The checks are EXPECTs because an ASSERT needs a function returning void. A failed check
// therefore still returns a Picture, perhaps with fewer bytes than its size calls for.
Picture ReadPicture(const fs::path& path) {
  Picture picture;
  EXPECT_TRUE(PngSize(ReadFile(path), picture.width, picture.height)) << path;
  picture.rgb = ReadPngRgb(path.string());
  EXPECT_EQ(picture.rgb.size(), size_t(picture.width) * picture.height * 3) << path;
  return picture;
}

// A file with its SAUCE record: character art whose flags byte is given.
std::string WithSauce(const std::string& art, uint8_t flags) {
  // The offsets below count from the first byte of the record as SAUCE lays it out: 94 is the data
  // type and 105 the flags byte. The flags have a meaning for character art, so the type is set
  // too.
  std::string record = SauceRecord("flags", "tests");
  record[94] = 1;  // character art
  record[105] = char(flags);
  return art + "\x1a" + record;
}

TEST(Render, TheTopRowsAreWhatTheViewerShows) {
  TempDir dir;
  fs::copy_file(fs::path(SOURCE_DIR) / "gallery" / "TOWER.ANS", dir / "TOWER.ANS");
  // Space stops the automatic pass, Home brings the picture back to its top.
  const ProcessResult viewer = RunProcess({TESSERA_BINARY, "--headless", "--keys",
                                           "Space +100 Home +100 shot:view.png Esc", "TOWER.ANS"},
                                          dir.Path());
  ASSERT_EQ(viewer.exitCode, 0) << viewer.err;
  const ProcessResult render = Render({"whole.png", "TOWER.ANS"}, dir.Path());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const Picture view = ReadPicture(dir / "view.png");
  const Picture whole = ReadPicture(dir / "whole.png");
  // Equal widths make the viewer's screen a plain prefix of the whole picture's bytes, and the
  // greater height keeps std::equal, which is given no end for its second range, from reading past
  // them.
  ASSERT_EQ(whole.width, view.width);
  ASSERT_GT(whole.height, view.height);
  EXPECT_TRUE(std::equal(view.rgb.begin(), view.rgb.end(), whole.rgb.begin()));
}

TEST(Render, ThePictureHoldsEveryRowTheTextReaches) {
  std::string rows600;
  // Each line ends in CR LF, yet 600 of them make 600 rows and not 601: a line end with nothing
  // after it adds no row.
  for (int i = 0; i < 600; ++i) rows600 += "row " + std::to_string(i) + "\r\n";
  // Exactly 80 cells move the cursor to the next row by themselves. The line end after them moves
  // it once more, so "next" stands on row 3. For the same reason 700 full rows of blocks count as
  // 701.
  const std::string full(80, 'x');
  std::string lines80;  // 819 lines of 80 bytes: 65,520
  // With 15 more bytes the text is 65,535 long, so the CR is the last byte of the first 64 KiB and
  // its LF the first of the next: 819 + 1 + 1 = 821 rows. Taken twice, the lines are 131,040
  // bytes, which puts the mark in the second read after 1638 rows; a missed mark would let the 600
  // rows behind it add to the height.
  for (int i = 0; i < 819; ++i) lines80 += std::string(78, 'l') + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
    uint32_t rows;
  } cases[] = {
      {"600 lines", rows600, 600},
      {"an 80-column line and its line end", full + "\r\nnext", 3},
      {"no line end at all", std::string(80 * 700, char(0xDB)), 701},
      {"nothing after the end-of-file mark", "one\r\ntwo\x1a\r\nthree\r\nfour\r\n", 2},
      {"the SAUCE record without a mark in front", "one\r\ntwo" + SauceRecord("t", "a"), 2},
      {"a line feed after an empty line", "\r\n\r\nthree", 3},
      // Dropped, a form feed takes no cell: 79 cells and the line end.
      {"a form feed inside a line", std::string(40, 'x') + "\f" + std::string(39, 'x') + "\r\nnext",
       2},
      // The file is read 64 KiB at a time: a line end split between two reads, and a mark in a
      // later read.
      {"a CR and its LF in two reads", lines80 + std::string(15, 'y') + "\r\nnext", 821},
      {"an end-of-file mark in a later read", lines80 + lines80 + "\x1a" + rows600, 1638},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so that a picture left by the case before cannot pass for this
    // one's.
    TempDir dir;
    WriteFile(dir / "piece.ans", c.bytes);
    const ProcessResult result = Render({"piece.png", "piece.ans"}, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(PngSize(ReadFile(dir / "piece.png"), width, height)) << c.name;
    // The width does not follow the text: a piece of short lines is still 80 columns wide.
    EXPECT_EQ(width, 80u * kCellWidth) << c.name;
    EXPECT_EQ(height, c.rows * kCellHeight) << c.name;
  }
}

// A row of blinking cells on a blue background, then ordinary ones; the last cell stays empty.
std::string BlinkingRow() {
  // The first part blinks, bright yellow on blue; the reset then ends blinking before the green on
  // red cells. The blinking half covers pixels 0 to 359 at nine dots a cell, which the comparison
  // of the pictures relies on.
  return "\x1b[0;5;1;33;44m" + std::string(40, 'B') + "\x1b[0;32;41m" +
         std::string(39, 'n');  // 79 cells: no wrap
}

// The flags bytes stand for iCE colours (0x01), eight-dot cells (0x02) and nine-dot cells (0x04).
// Each is drawn as the record asks, and some again with an option that says the opposite.
TEST(Render, SauceFlagsChooseIceColoursAndEightDotCells) {
  TempDir dir;
  WriteFile(dir / "plain.ans", BlinkingRow());
  WriteFile(dir / "ice.ans", WithSauce(BlinkingRow(), 0x01));
  WriteFile(dir / "eight.ans", WithSauce(BlinkingRow(), 0x02));
  WriteFile(dir / "nine.ans", WithSauce(BlinkingRow(), 0x04));
  for (const auto& [out, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"plain.png", {"plain.ans"}},
           {"ice.png", {"ice.ans"}},
           {"eight.png", {"eight.ans"}},
           {"nine.png", {"nine.ans"}},
           {"ice-blink.png", {"--blink", "ice.ans"}},
           {"plain-ice.png", {"--ice", "plain.ans"}},
           {"eight-nine.png", {"--dots", "9", "eight.ans"}},
           {"plain-eight.png", {"--dots", "8", "plain.ans"}}}) {
    // The last entry of options is the piece and the picture's name has to come just before it:
    // {"--dots", "9", "eight.ans"} becomes --dots 9 eight-nine.png eight.ans.
    std::vector<std::string> arguments(options.begin(), options.end() - 1);
    arguments.push_back(out);
    arguments.push_back(options.back());
    const ProcessResult result = Render(arguments, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << out << ": " << result.err;
  }
  const Picture plain = ReadPicture(dir / "plain.png");
  const Picture ice = ReadPicture(dir / "ice.png");
  const Picture eight = ReadPicture(dir / "eight.png");
  // One row only: had the 79 cells wrapped, the pixel loops below would meet a second row.
  ASSERT_EQ(plain.height, uint32_t(kCellHeight));
  ASSERT_EQ(ice.width, plain.width);
  // iCE colours brighten the background of the blinking cells and change nothing else.
  for (uint32_t y = 0; y < plain.height; ++y) {
    for (uint32_t x = 0; x < plain.width; ++x) {
      const bool same = std::equal(plain.At(x, y), plain.At(x, y) + 3, ice.At(x, y));
      // From pixel 40 * 9 = 360 on, the cells do not blink and must match exactly. Left of it a
      // pixel may differ, but only as background: the glyphs' own pixels keep their colour.
      if (x >= 40u * kCellWidth) {
        ASSERT_TRUE(same) << x << "," << y;
      } else if (!same) {
        EXPECT_EQ(plain.At(x, y)[2], 0xAA);  // blue
        EXPECT_EQ(ice.At(x, y)[2], 0xFF);    // light blue
      }
    }
  }
  // The loop would also pass if the two pictures were the same, so a difference is asked for here.
  EXPECT_NE(plain.rgb, ice.rgb);
  // Eight-dot cells are the nine-dot ones without their ninth column.
  ASSERT_EQ(eight.width, 80u * 8);
  for (uint32_t y = 0; y < plain.height; ++y) {
    for (uint32_t x = 0; x < eight.width; ++x) {
      // Maps a column of the eight-dot picture to the nine-dot one by cell and dot: x = 17 is cell
      // 2, dot 1, so 2 * 9 + 1 = 19. Columns 8, 17, 26 and so on are never looked at.
      const uint32_t nineX = x / 8 * kCellWidth + x % 8;
      ASSERT_TRUE(std::equal(eight.At(x, y), eight.At(x, y) + 3, plain.At(nineX, y))) << x;
    }
  }
  // A flag of nine dots changes nothing, and the options win over the record.
  EXPECT_EQ(ReadPicture(dir / "nine.png").rgb, plain.rgb);
  EXPECT_EQ(ReadPicture(dir / "ice-blink.png").rgb, plain.rgb);
  EXPECT_EQ(ReadPicture(dir / "plain-ice.png").rgb, ice.rgb);
  EXPECT_EQ(ReadPicture(dir / "eight-nine.png").rgb, plain.rgb);
  EXPECT_EQ(ReadPicture(dir / "plain-eight.png").rgb, eight.rgb);
}

// Names are relative to root, and folders are left out. A root that does not exist gives an empty
// set, where the directory iterator would throw; the set makes the order of the walk irrelevant.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// Only text closed by a line feed counts as a line: "a\nb" gives just "a". Empty lines are kept,
// so the number of lines is the number of line feeds.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(Render, ABatchMirrorsTheTreeAndGoesOnPastBadFiles) {
  TempDir dir;
  fs::create_directories(dir / "art" / "sub" / "deeper");
  fs::create_directories(dir / "empty");
  WriteFile(dir / "art" / "a.ans", "first\r\n");
  WriteFile(dir / "art" / "zero.ans", "");
  WriteFile(dir / "art" / "sub" / "b.ans", "\x1b[1;31msecond\r\n");
  WriteFile(dir / "art" / "sub" / "mark.ans", "\x1a" + SauceRecord("t", "a"));
  WriteFile(dir / "art" / "sub" / "deeper" / "c.nfo", "third");
  WriteFile(dir / "alone.ans", "by itself");
  const ProcessResult result =
      Render({"out/", "art", "alone.ans", "missing.ans", "empty"}, dir.Path());
  EXPECT_EQ(result.exitCode, 1);
  // The name of a folder given as an argument is dropped and the tree below it is kept:
  // art/sub/b.ans becomes out/sub/b.ans.png.
  EXPECT_EQ(FilesUnder(dir / "out"),
            (std::set<std::string>{"a.ans.png", "sub/b.ans.png", "sub/deeper/c.nfo.png",
                                   "alone.ans.png"}));
  const std::vector<std::string> lines = Lines(result.err);
  // Four failures with a line each, and the closing count. That count has 8 entries: five files
  // under art, alone.ans, missing.ans, and the empty folder, which counts as one.
  ASSERT_EQ(lines.size(), 5u) << result.err;
  for (const char* bad : {"art/zero.ans: ", "art/sub/mark.ans: ", "missing.ans: ", "empty: "}) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.find(std::string("tessera: ") + bad) == 0;
                            }),
              1)
        << bad << "\n"
        << result.err;
  }
  EXPECT_EQ(lines.back(), "tessera: 4 of 8 failed");
}

// Runs tessera --render with a terminal for its output; gives what the terminal received.
std::string RenderOnTerminal(const std::vector<std::string>& arguments, const fs::path& directory,
                             int& status) {
  std::vector<std::string> argv = {TESSERA_BINARY, "--render"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int terminal = -1;
  // The child gets the new terminal as its input, output and error stream, so what is received
  // mixes both outputs.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  // The child leaves only by execv or _exit, so it never returns into the test program or runs its
  // exit handlers. The pointers in args refer to the strings in argv, which stay alive until the
  // exec. Since chdir comes first, a relative program path would be looked up in directory.
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string received;
  char buffer[4096];
  // Reads until the child's side is closed, which Linux reports on a terminal as a read error and
  // not as an end of file, so a negative result is the normal end. Reading must come before
  // waitpid: a child blocked on a full terminal buffer would never exit.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
    received.append(buffer, size_t(got));
  close(terminal);
  int wait = 0;
  waitpid(child, &wait, 0);
  // A child ended by a signal has no exit code and is given as -1.
  status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return received;
}

TEST(Render, OnATerminalABatchShowsItsProgressAndClearsIt) {
  TempDir dir;
  fs::create_directories(dir / "art");
  for (int i = 0; i < 20; ++i) WriteFile(dir / "art" / ("p" + std::to_string(i) + ".ans"), "art");
  int status = -1;
  const std::string shown = RenderOnTerminal({"out/", "art"}, dir.Path(), status);
  EXPECT_EQ(status, 0) << shown;
  // A carriage return and ESC [ K go back to the start of the line and erase it, so each progress
  // text replaces the last one. No piece fails here, so nothing is printed after the final erase.
  EXPECT_NE(shown.find("\r\x1b[Ktessera: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 20 files, "), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;  // the line is gone at the end
  EXPECT_EQ(FilesUnder(dir / "out").size(), 20u);
}

TEST(Render, APackIsDrawnAsTheFolderItHolds) {
  TempDir dir;
  fs::create_directories(dir / "art");
  const fs::path gallery = fs::path(SOURCE_DIR) / "gallery";
  fs::copy_file(gallery / "WUG-1226.ZIP", dir / "art" / "WUG-1226.ZIP");
  fs::copy_file(gallery / "OLDSKOOL" / "ACIDWUG.ANS", dir / "ACIDWUG.ANS");
  std::string damaged = ReadFile(gallery / "WUG-1226.ZIP");
  // A ZIP file keeps its directory of members at the end, so the half that remains has lost it.
  damaged.resize(damaged.size() / 2);
  WriteFile(dir / "art" / "CUT.ZIP", damaged);
  const ProcessResult batch = Render({"out/", "art"}, dir.Path());
  const std::set<std::string> files = FilesUnder(dir / "out");
  for (const char* member : {"WUG-1226.ZIP/TOWER.ANS.png", "WUG-1226.ZIP/WUG.NFO.png",
                             "WUG-1226.ZIP/OLDSKOOL/ACIDWUG.ANS.png"}) {
    EXPECT_EQ(files.count(member), 1u) << member << "\n" << batch.err;
  }
  // The cut archive lists what it can and fails on what it cannot read, never more.
  for (const std::string& line : Lines(batch.err)) {
    // Allows errors about the cut archive and the closing count; an error about any other piece
    // fails the test.
    EXPECT_TRUE(line.find("CUT.ZIP") != std::string::npos ||
                line.find(" failed") != std::string::npos)
        << line;
  }
  // A member by path draws what the unpacked file draws.
  const ProcessResult member =
      Render({"member.png", "art/WUG-1226.ZIP/OLDSKOOL/ACIDWUG.ANS"}, dir.Path());
  ASSERT_EQ(member.exitCode, 0) << member.err;
  // The unpacked file is the reference for both ways into the pack: the member given by its path
  // and the one drawn in the batch.
  ASSERT_EQ(Render({"file.png", "ACIDWUG.ANS"}, dir.Path()).exitCode, 0);
  EXPECT_EQ(ReadPicture(dir / "member.png").rgb, ReadPicture(dir / "file.png").rgb);
  EXPECT_EQ(ReadPicture(dir / "out" / "WUG-1226.ZIP" / "OLDSKOOL" / "ACIDWUG.ANS.png").rgb,
            ReadPicture(dir / "file.png").rgb);
  const ProcessResult missing = Render({"x.png", "art/WUG-1226.ZIP/NONE.ANS"}, dir.Path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
  // A whole pack is refused as a single piece with status 2, as a folder is, while a member that
  // is not there gives status 1.
  const ProcessResult whole = Render({"x.png", "art/WUG-1226.ZIP"}, dir.Path());
  EXPECT_EQ(whole.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST(Render, SharesOfTheListCoverEveryPieceOnce) {
  TempDir dir;
  std::set<std::string> all;
  for (int i = 0; i < 7; ++i) {
    // Spreads the pieces over three folders: d0 gets p0, p3 and p6, d1 gets p1 and p4, d2 gets p2
    // and p5. The numbers keep the picture names distinct when the folders are merged under one
    // OUTDIR.
    const std::string name = "d" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".ans";
    fs::create_directories((dir / name).parent_path());
    WriteFile(dir / name, "piece " + std::to_string(i));
    all.insert("p" + std::to_string(i) + ".ans.png");  // each directory's files go under out/
  }
  // With 10 shares for 7 pieces some must be empty, and an empty share has to succeed as well.
  for (int count : {1, 3, 7, 10}) {
    std::set<std::string> seen;
    std::size_t total = 0;
    for (int index = 1; index <= count; ++index) {
      const std::string out = "out-" + std::to_string(count) + "-" + std::to_string(index) + "/";
      const ProcessResult result = Render(
          {"--shard", std::to_string(index) + "/" + std::to_string(count), out, "d0", "d1", "d2"},
          dir.Path());
      ASSERT_EQ(result.exitCode, 0) << result.err;
      const std::set<std::string> share = FilesUnder(dir / out);
      total += share.size();
      seen.insert(share.begin(), share.end());
    }
    // Both numbers are needed. A piece drawn in two shares makes the total 8 while seen stays at
    // 7; one drawn twice and another left out keeps the total at 7 but leaves 6 in seen.
    EXPECT_EQ(total, all.size()) << count << " shares";
    EXPECT_EQ(seen.size(), all.size()) << count << " shares";
  }
  // Besides malformed shares there are numbers out of range: index 0, an index above the count, a
  // count of 0 and counts that are too large. In the last one the index does not exceed the count,
  // so only its size can refuse it.
  for (const char* bad : {"0/3", "4/3", "1/0", "x/2", "1/2/3", "2", "1/1000001",
                          "18446744073709551615/18446744073709551615"}) {
    const ProcessResult result = Render({"--shard", bad, "out/", "d0"}, dir.Path());
    EXPECT_EQ(result.exitCode, 2) << bad;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  }
}

TEST(Render, TwoPiecesForOnePictureGiveOneAndAFailureInOneShare) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  WriteFile(dir / "a" / "x.ans", "first");
  WriteFile(dir / "b" / "x.ans", "second");
  int failures = 0;
  // The shares are separate runs, and an older PNG is normally replaced. The run that holds
  // b/x.ans must therefore know from the full list that a/x.ans has the same picture name,
  // whichever run goes first.
  for (const char* share : {"1/2", "2/2"}) {
    const ProcessResult result =
        Render({"--shard", share, "out/", "a/x.ans", "b/x.ans"}, dir.Path());
    if (result.exitCode == 1) {
      ++failures;
      EXPECT_NE(result.err.find("tessera: b/x.ans: "), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.err;
    }
  }
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(FilesUnder(dir / "out"), std::set<std::string>{"x.ans.png"});
}

TEST(Render, BadInputGivesOneLineAndNoPicture) {
  TempDir dir;
  fs::create_directories(dir / "folder");
  WriteFile(dir / "zero.ans", "");
  WriteFile(dir / "mark.ans", "\x1a\x1b[31mnever");
  // Opening a pipe without a writer in the ordinary way would block, so a program that does not
  // look at the file's type first, or open it without waiting, would hang here.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // nothing ever writes to it
  const struct {
    std::vector<std::string> arguments;
    // Status 1 is for a piece or picture that fails, 2 for a command line that cannot be carried
    // out as given, such as an unknown option, two pieces for one picture or a folder in place of
    // a piece.
    int status;
  } cases[] = {
      {{"x.png", "zero.ans"}, 1},
      {{"x.png", "mark.ans"}, 1},
      {{"x.png", "missing.ans"}, 1},
      {{"x.png", "pipe"}, 1},
      {{"x.png", "folder"}, 2},
      {{"x.png", "zero.ans", "mark.ans"}, 2},
      {{"no-such-dir/x.png", "mark.ans"}, 1},
      {{"--dots", "7", "x.png", "mark.ans"}, 2},
      {{"--frobnicate", "x.png", "mark.ans"}, 2},
      {{"x.png"}, 2},
  };
  for (const auto& c : cases) {
    const ProcessResult result = Render(c.arguments, dir.Path());
    EXPECT_EQ(result.exitCode, c.status) << c.arguments.back();
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
  }
  // A picture that cannot be written to a device fails, and the device stays.
  WriteFile(dir / "art.ans", "art");
  // Every write to /dev/full fails for want of space, so the error must be noticed when writing.
  // Cleaning up after it must not remove the device as if it were a half-written picture.
  const ProcessResult full = Render({"/dev/full", "art.ans"}, dir.Path());
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(Lines(full.err).size(), 1u) << full.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Render, HostileBytesAndAHugeFileStayWithinTheRowLimit) {
  TempDir dir;
  std::string hostile;
  uint32_t state = 12345;
  for (int i = 0; i < 1 << 20; ++i) {
    // A fixed seed and unsigned arithmetic that wraps give the same 1,048,576 bytes in every run.
    state = state * 1103515245u + 12345u;
    const uint8_t byte = uint8_t(state >> 16);
    // An end-of-file mark would end the piece early and leave the rest untested, so each becomes
    // an escape byte, which also starts more control sequences.
    hostile += char(byte == 0x1A ? 0x1B : byte);
  }
  WriteFile(dir / "hostile.ans", hostile);
  // A gigabyte of zero bytes, which the file system keeps as a hole: each is a glyph.
  {
    std::FILE* file = std::fopen((dir / "huge.ans").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), off_t(1) << 30), 0);
    std::fclose(file);
  }
  for (const char* name : {"hostile.ans", "huge.ans"}) {
    const ProcessResult result = Render({"x.png", name}, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(PngSize(ReadFile(dir / "x.png"), width, height));
    EXPECT_GE(height, uint32_t(kCellHeight)) << name;
    EXPECT_LE(height, kRowLimit * kCellHeight) << name;
    // Zero bytes fill row after row until the interpreter's last one.
    if (std::string(name) == "huge.ans") {
      // At 80 to a row, 2^30 zero bytes would need over 13 million rows, so the height must be
      // exactly the limit: 32767 * 16 = 524,272 pixels.
      EXPECT_EQ(height, kRowLimit * kCellHeight);
    }
  }
}

}  // namespace
