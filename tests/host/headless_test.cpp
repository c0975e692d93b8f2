// The headless front end end to end, as a script or a test drives a program binary: key
// scripts, screenshots and page dumps, byte-identical reruns, the end that --max-frames
// forces, and one clear line on stderr for every bad option, key script or output path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The two runs wrote each of the files, and wrote them the same.
void ExpectSameFiles(const TempDir& first, const TempDir& second,
                     std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string bytes = ReadFile(first / name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(bytes == ReadFile(second / name)) << name << " differs between the runs";
  }
}

ProcessResult Chart(const std::vector<std::string>& options, const fs::path& directory) {
  std::vector<std::string> argv = {GLYPHCHART_BINARY};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProcess(argv, directory);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One message, ended by the only line break.
void ExpectOneLine(const std::string& err) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(Headless, TheSameScriptGivesTheSameTraceAndScreenshotTwice) {
  const std::vector<std::string> options = {
      "--headless", "--trace", "trace.txt", "--keys",
      "+3 shot:builtin.png Space +3 shot:own.png dump:own.bin Space +2 Esc"};
  TempDir first;
  TempDir second;
  const ProcessResult one = Chart(options, first.Path());
  const ProcessResult two = Chart(options, second.Path());
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(one.err, "");
  ExpectSameFiles(first, second, {"trace.txt", "builtin.png", "own.png", "own.bin"});
  // The shots show what was on the screen: the two fonts look different.
  EXPECT_NE(ReadFile(first / "builtin.png"), ReadFile(first / "own.png"));

  const std::vector<std::string> events = TraceEvents(first / "trace.txt");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "exit 0");
  const auto count = [&](const std::string& event) {
    return std::count(events.begin(), events.end(), event);
  };
  EXPECT_EQ(count("key 20 39"), 2);  // Space, its character and scan code
  EXPECT_EQ(count("key 1B 01"), 1);  // Esc
  EXPECT_EQ(count("font-load 255 0"), 1);
  // Every line starts with its frame number, and the numbers never go back.
  uint64_t lastFrame = 0;
  for (const std::string& line : Lines(ReadFile(first / "trace.txt"))) {
    const uint64_t frame = std::stoull(line.substr(0, line.find(' ')));
    EXPECT_GE(frame, lastFrame) << line;
    lastFrame = frame;
  }
}

TEST(Headless, ShotsAre720By400PngsAndDumpsHoldTheWholeTextMemory) {
  TempDir dir;
  const ProcessResult run =
      Chart({"--headless", "--keys", "+2 shot:chart.png dump:chart.bin Esc"}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_TRUE(PngSize(ReadFile(dir / "chart.png"), width, height));
  EXPECT_EQ(width, 720u);
  EXPECT_EQ(height, 400u);
  const std::string dump = ReadFile(dir / "chart.bin");
  ASSERT_EQ(dump.size(), 65536u);
  // From the first cell: the title in colour 11, and glyph 41h of the chart on row 8, column 11.
  EXPECT_EQ(dump.substr(0, 6),
            "T\x0bh\x0b"
            "e\x0b");
  const size_t glyphA = ((8 - 1) * 80 + (11 - 1)) * 2;
  EXPECT_EQ(dump[glyphA], 'A');
  EXPECT_EQ(dump[glyphA + 1], '\x0f');
}

TEST(Headless, AFullKeyboardBufferHoldsTheTypistBackAndLosesNoKey) {
  // 30 characters in one go, twice what the buffer holds; each one switches the font, so an
  // even count ends on the adapter's font.
  TempDir dir;
  const ProcessResult run = Chart(
      {"--headless", "--trace", "trace.txt", "--keys", "'abcdefghijklmnopqrstuvwxyz0123' Esc"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> events = TraceEvents(dir / "trace.txt");
  const auto keys = std::count_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.starts_with("key "); });
  EXPECT_EQ(keys, 31);
  EXPECT_EQ(std::count(events.begin(), events.end(), "font-load 255 0"), 15);
  EXPECT_EQ(events.back(), "exit 0");
}

struct BadCommand {
  const char* what;
  std::vector<std::string> options;
  const char* named;  // the message names the culprit
};

// Names the case in test listings instead of its bytes.
void PrintTo(const BadCommand& command, std::ostream* out) {
  *out << command.what;
}

class HeadlessBadCommand : public testing::TestWithParam<BadCommand> {};

TEST_P(HeadlessBadCommand, GivesOneLineOnStderrAndANonZeroStatus) {
  TempDir dir;
  const ProcessResult run = Chart(GetParam().options, dir.Path());
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, 255) << "the program must not be what ends it";
  ExpectOneLine(run.err);
  EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessBadCommand,
    testing::Values(
        BadCommand{"UnknownOption", {"--headless", "--bogus"}, "--bogus"},
        BadCommand{"MaxFramesWithoutValue", {"--headless", "--max-frames"}, "--max-frames"},
        BadCommand{"MaxFramesNotANumber", {"--headless", "--max-frames", "ten"}, "ten"},
        BadCommand{"MaxFramesNegative", {"--headless", "--max-frames", "-5"}, "-5"},
        BadCommand{"RateBogus", {"--headless", "--rate", "bogus"}, "bogus"},
        BadCommand{"BadKeyName", {"--headless", "--keys", "+1 Escape"}, "Escape"},
        BadCommand{"BadWait", {"--headless", "--keys", "+x Esc"}, "+x"},
        BadCommand{"UnclosedQuote", {"--headless", "--keys", "'not closed Esc"}, "quote"},
        BadCommand{"ShotWithoutFile", {"--headless", "--keys", "shot: Esc"}, "shot:"},
        BadCommand{"ShotIntoMissingDirectory",
                   {"--headless", "--keys", "+1 shot:no-such-dir/chart.png Esc"},
                   "no-such-dir/chart.png"},
        BadCommand{"DumpIntoMissingDirectory",
                   {"--headless", "--keys", "+1 dump:no-such-dir/chart.bin Esc"},
                   "no-such-dir/chart.bin"},
        BadCommand{"TraceIntoMissingDirectory",
                   {"--headless", "--trace", "no-such-dir/trace.txt", "--keys", "Esc"},
                   "no-such-dir/trace.txt"},
        BadCommand{
            "MissingKeysFile", {"--headless", "--keys-file", "no-such-file"}, "no-such-file"},
        BadCommand{"KeysWithoutHeadless", {"--keys", "Esc"}, "--headless"}),
    [](const testing::TestParamInfo<BadCommand>& testCase) {
      return std::string(testCase.param.what);
    });

TEST(Headless, UnknownOptionsGiveStatus2) {
  TempDir dir;
  EXPECT_EQ(Chart({"--headless", "--bogus"}, dir.Path()).exitCode, 2);
  EXPECT_EQ(Chart({"--frobnicate"}, dir.Path()).exitCode, 2);
}

TEST(Headless, MaxFramesEndsAProgramThatWaitsForeverAsCtrlBreakDoes) {
  TempDir dir;
  const ProcessResult run =
      Chart({"--headless", "--max-frames", "50", "--trace", "trace.txt"}, dir.Path());
  EXPECT_EQ(run.exitCode, 255);
  ExpectOneLine(run.err);
  EXPECT_NE(run.err.find("--max-frames"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("50"), std::string::npos) << run.err;
  // The break comes at frame 50, and the program ends on it at once.
  const std::string trace = ReadFile(dir / "trace.txt");
  EXPECT_NE(trace.find("\n50 break\n"), std::string::npos) << trace;
  const std::vector<std::string> lines = Lines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" exit 255")) << lines.back();
  const uint64_t endFrame = std::stoull(lines.back());
  EXPECT_GE(endFrame, 50u);
  EXPECT_LE(endFrame, 51u);
}

TEST(Headless, HelpAndVersionAnswerOnStdout) {
  TempDir dir;
  const ProcessResult help = Chart({"--help"}, dir.Path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: glyphchart ")) << help.out;
  for (const char* option : {"--headless", "--terminal", "--keys", "--trace", "--max-frames"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProcessResult version = Chart({"--version"}, dir.Path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "glyphchart 2.0\n");
}

TEST(Headless, NoDisplayAndNoTerminalIsOneLineAndStatus2) {
  // RunProcess gives the program /dev/null and files for its standard streams.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  TempDir dir;
  const ProcessResult run = Chart({}, dir.Path());
  EXPECT_EQ(run.exitCode, 2);
  ExpectOneLine(run.err);
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// A whole program with its music: trace, sound, dump and shot come out the same every time.
TEST(Headless, AProgramWithMusicRunsTheSameTwice) {
  const std::string picture = "\x1b[1;36mhello\x1b[0m from a \x1b[5mblinking\x1b[0m test\r\n";
  const std::vector<std::string> argv = {
      TESSERA_BINARY, "--headless", "--max-frames", "3000",   "--trace",
      "trace.txt",    "--wav",      "sound.wav",    "--keys", "+40 shot:view.png dump:view.bin Esc",
      "PIC.ANS"};
  TempDir first;
  TempDir second;
  for (const TempDir* dir : {&first, &second}) WriteFile(*dir / "PIC.ANS", picture);
  const ProcessResult one = RunProcess(argv, first.Path());
  const ProcessResult two = RunProcess(argv, second.Path());
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(two.exitCode, 0) << two.err;
  ExpectSameFiles(first, second, {"trace.txt", "sound.wav", "view.png", "view.bin"});
  // The music reached the card, and the picture the page.
  EXPECT_NE(ReadFile(first / "trace.txt").find(" adlib "), std::string::npos);
  EXPECT_EQ(ReadFile(first / "view.bin").substr(0, 10),
            "h\x0b"
            "e\x0bl\x0bl\x0bo\x0b");
}

// A program copied away from its modules still runs its piece: the card is silent and a pack is
// a file, and after the run a line says which module was missing for each.
TEST(Headless, WithoutItsModulesAProgramRunsSilentWithPacksAsFiles) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  fs::copy_file(TESSERA_BINARY, dir / "bin" / "tessera");
  fs::copy_file(fs::path(SOURCE_DIR) / "gallery" / "WUG-1226.ZIP", dir / "WUG-1226.ZIP");
  const ProcessResult run =
      RunProcess({(dir / "bin" / "tessera").string(), "--headless", "--max-frames", "400",
                  "--trace", "trace.txt", "--keys", "+60 dump:page.bin Esc +60 Esc", "."},
                 dir.Path());
  EXPECT_NE(run.err.find("tessera: no AdLib music: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tessera-fm.so"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tessera: archives are shown as files: "), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "trace.txt").find(" adlib "), std::string::npos)
      << "the music wrapper played without its player";
  EXPECT_NE(ReadFile(dir / "page.bin").find("W\x07U\x07G"), std::string::npos)
      << "the browser lists the pack";
}

}  // namespace
