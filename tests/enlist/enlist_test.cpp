// enlist from its title screen to its exit banner: whole runs headless with key scripts, the
// file each must write, the screens through page dumps, and the failures of the file.
#include "enlist/enlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "enlist/fades.h"
#include "enlist/images.h"
#include "host/common/key_script.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Light grey on black, the attribute a text cell has when nothing has been written to it in
// colour. Tests cast it to char because a page dump is held as a string of bytes.
constexpr uint8_t kBlankAttr = 0x07;

// Frames for a fade and a new screen to settle before the next key or dump.
constexpr const char* kSettle = "+90";

// Each pass picks the character at the current length modulo the alphabet, so the text repeats
// from its start: Cycle("pqrs", 62) gives fifteen full rounds and ends in "pq". The alphabet must
// not be empty when count is above zero, or the modulo divides by zero.
std::string Cycle(std::string_view alphabet, size_t count) {
  std::string text;
  while (text.size() < count) text += alphabet[text.size() % alphabet.size()];
  return text;
}

// A key script item that types the text, then Enter.
std::string Line(const std::string& text) {
  // A quote inside quoted script text is written twice, so an answer holding '94 goes into the
  // script as ''94 and comes out of the parser as one quote.
  std::string quoted;
  for (char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  // An empty answer becomes a bare Enter with no empty quoted item before it. The trailing space
  // lets calls be joined directly into one script.
  return text.empty() ? "Enter " : "'" + quoted + "' Enter ";
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again and the loop ends. The placeholder must not be empty, since
  // an empty one would match at each position without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// An expected wug.app; the board's name and number are the build's.
std::string ExpectedFile(const std::string& name) {
  std::string bytes = ReadFile(fs::path(SOURCE_DIR) / "tests/data/enlist" / name);
  // Names the missing or empty fixture in the failure, so that it is not mistaken for a wrong
  // output of the program.
  EXPECT_FALSE(bytes.empty()) << name;
  ReplaceAll(bytes, "@HeadquartersBoardName@", HQ_BOARD_NAME);
  ReplaceAll(bytes, "@HeadquartersBoardPhone@", HQ_BOARD_PHONE);
  return bytes;
}

// Runs the real binary as a separate process started in the given directory, which is where
// wug.app and relative dump names end up. A trace is requested only when a path is given.
ProcessResult RunEnlist(const TempDir& dir, const std::string& keys,
                        const std::string& trace = {}) {
  std::vector<std::string> more;
  if (!trace.empty()) more = {"--trace", trace};
  return RunHeadless(ENLIST_BINARY, keys, dir.Path(), more);
}

bool RowIsBlank(const std::string& page, int row) {
  // Both halves matter: spaces in another colour, or left-over characters in the default one, make
  // the row count as not blank. Rows are counted from 1.
  return PageText(page, row) == std::string(80, ' ') &&
         PageAttrs(page, row) == std::string(80, char(kBlankAttr));
}

// The last frame at which an event (e.g. "mode 03") appears in a trace.
uint64_t LastFrameOf(const fs::path& trace, std::string_view prefix) {
  // Stays 0 when no event matches, so a caller has to rule that out before it does arithmetic with
  // the result.
  uint64_t frame = 0;
  for (const TraceLine& line : ReadTrace(trace)) {
    if (line.Text().starts_with(prefix)) frame = line.frame;
  }
  return frame;
}

// The timer hook is taken once and given back before the program ends.
void ExpectHookGivenBack(const std::vector<std::string>& events, int exitCode) {
  const auto install = std::find(events.begin(), events.end(), "hook-install");
  const auto restore = std::find(events.begin(), events.end(), "hook-restore");
  const auto exit = std::find(events.begin(), events.end(), "exit " + std::to_string(exitCode));
  // A fatal assertion returns from this helper alone, not from the calling test; it keeps the
  // comparisons below from running on an end iterator.
  ASSERT_NE(install, events.end());
  ASSERT_NE(restore, events.end());
  ASSERT_NE(exit, events.end());
  EXPECT_LT(install, restore);
  EXPECT_LT(restore, exit);
  // The searches above find the first occurrence only. Counting the installs makes sure the one
  // found is the only one.
  EXPECT_EQ(std::count(events.begin(), events.end(), "hook-install"), 1);
}

// ---------------------------------------------------------------------------------------------
// Whole runs and the file they write

struct RunCase {
  std::string name;
  std::string keys;
  std::string expected;
  bool existingFile = false;  // a longer wug.app is there before the run
};

std::vector<RunCase> RunCases() {
  // Eight lines, one for each input field in form order: alias, real name, phone, two lines of
  // skills, rating, current groups and past groups. The other scripts must also supply eight
  // Enters in total, or the run would wait for more keys.
  const std::string typed = Line("nightowl") + Line("Jane Q. Sample") + Line("555-010-4242") +
                            Line("ansi, ascii, ░▒▓ shading, 8x16 fonts") +
                            Line("and a little hsc tracking on the side") + Line("7") +
                            Line("none at the moment") + Line("a small local group, '94-'95");
  // Eight Enters are enough even from the title screen: the key that leaves the title is passed on
  // to the first field, so the first Enter also answers the alias.
  const std::string empty = "Enter Enter Enter Enter Enter Enter Enter Enter";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Most answers overrun the dotted guides: 75 characters against 68 dots, 70 against 64, 15
  // against 12, 70 against 67, 80 against 75 and 65 against 59. The rating stays short, and the
  // last answer is exactly as long as its guide, 62.
  const std::string tooLong = Line(Cycle(lower, 75)) + Line(Cycle(upper, 70)) +
                              Line("555-0100 ext. 7") + Line(Cycle("0123456789", 70)) +
                              Line(Cycle("abc", 80)) + Line("9") + Line(Cycle("xyz", 65)) +
                              Line(Cycle("pqrs", 62));
  const std::string settle = std::string(kSettle) + " ";
  // Where a letter or Enter leaves the title, the rest of the script counts on that key reaching
  // the alias: 'q' followed by "uasar" makes one answer, and a leading Enter leaves only seven
  // lines to type. Right and other extended keys leave the title without adding to the answer, so
  // those scripts type all eight.
  return {
      // An extended key on the title screen: line input ignores it.
      {"EveryFieldTyped", settle + "Right " + settle + typed, "every_field.app"},
      {"AllEmpty", settle + empty, "all_empty.app"},
      {"LongerThanTheirMaximums", settle + "Right " + tooLong, "longer_than_max.app"},
      {"MoreThan126Characters",
       settle + "'l' " + settle + Line("ongline") + Line("") + Line(Cycle("0123456789", 130)) +
           "Enter Enter Enter Enter Enter",
       "over_126.app"},
      {"EnterOnTheTitleScreen",
       settle + "Enter " + settle + Line("Jane Q. Sample") + Line("555-010-4242") + Line("pixels") +
           Line("") + Line("hi") + Line("solo") + Line(""),
       "enter_on_title.app"},
      {"LetterOnTheTitleScreen",
       settle + "'q' " + settle + Line("uasar") +
           "Enter Enter Enter "
           "Enter Enter Enter Enter",
       "letter_on_title.app"},
      {"HundredInTheRating",
       settle + "Right " + Line("r") + "Enter Enter Enter Enter " + Line("100") + "Enter Enter",
       "rating_100.app"},
      {"ExistingFileReplaced", settle + empty, "all_empty.app", true},
  };
}

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// place of a raw byte dump of the struct.
void PrintTo(const RunCase& run, std::ostream* out) {
  *out << run.name;
}

class EnlistRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(EnlistRun, WritesTheApplicationByteForByte) {
  const RunCase& run = GetParam();
  TempDir dir;
  // 3002 bytes of old content: if the program overwrote the file without cutting it off, the old
  // tail would remain and the comparison below would fail.
  if (run.existingFile) WriteFile(dir / "wug.app", std::string(3000, 'x') + "\r\n");
  const ProcessResult result = RunEnlist(dir, run.keys);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "wug.app"), ExpectedFile(run.expected));
  // The run writes that one file and nothing else.
  std::vector<std::string> names;
  // With a single expected name the unspecified order of directory entries does not matter; an
  // extra file makes the list longer and fails.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"wug.app"});
}

// The generator turns each case name into part of the test name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Enlist, EnlistRun, ::testing::ValuesIn(RunCases()),
                         [](const auto& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------
// Screens through page dumps

struct FormRow {
  int row;
  // Views a string literal, which lives as long as the program, so rows can be returned by value.
  std::string_view label;  // colour 3
  bool separator;          // ": " in colour 8
  std::string guide;       // colour 11
};

// The long guides are sized so that label, separator and dots together end at column 78: for the
// alias 8 + 2 + 68, for the real name 12 + 2 + 64. A changed label needs its dot count changed
// with it.
std::vector<FormRow> ExpectedFormRows() {
  return {
      {12, "   al1as", true, std::string(68, '.')},
      {13, "   r3al nam3", true, std::string(64, '.')},
      {14, "   fone #", true, "...-...-...."},
      {15, "", false, ""},
      {16, "   sk1lls", true, std::string(67, '.')},
      {17, "", false, "   " + std::string(75, '.')},
      {18, "   rat1ng at sk1lls (0-10)", true, ".."},
      {19, "", false, ""},
      {20, "   curr3nt aff1lz", true, std::string(59, '.')},
      {21, "   past aff1lz", true, std::string(62, '.')},
  };
}

TEST(EnlistScreens, TitleScreenThenTheFormWithItsLabelsColoursAndGuides) {
  TempDir dir;
  // The title is on the page as soon as it is copied; Down is a key line input ignores, so the
  // form stands untouched while it is dumped.
  const ProcessResult result =
      RunEnlist(dir, std::string(kSettle) + " dump:title.bin Down " + kSettle + " " + kSettle +
                         " dump:form.bin Enter Enter Enter Enter Enter Enter Enter Enter");
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::string title = ReadFile(dir / "title.bin");
  ASSERT_EQ(title.size(), size_t(pc::kTextMemoryBytes));
  // Compares characters and attributes at once, since text memory alternates the two and the image
  // has the same layout. Only the image's own length is checked, as the dump covers the whole text
  // memory.
  EXPECT_EQ(title.substr(0, enlist::TitleScreenImage.size()),
            std::string(enlist::TitleScreenImage.begin(), enlist::TitleScreenImage.end()));

  const std::string form = ReadFile(dir / "form.bin");
  ASSERT_EQ(form.size(), size_t(pc::kTextMemoryBytes));
  EXPECT_EQ(form.substr(0, enlist::FormHeaderImage.size()),
            std::string(enlist::FormHeaderImage.begin(), enlist::FormHeaderImage.end()));
  for (const FormRow& row : ExpectedFormRows()) {
    std::string text = std::string(row.label) + (row.separator ? ": " : "") + row.guide;
    // One attribute byte per character, in the same order as the text. For the phone row that is 9
    // cells of colour 3, 2 of colour 8 and 12 of colour 11, followed by 57 blank ones.
    std::string attrs = std::string(row.label.size(), '\x03') +
                        (row.separator ? std::string(2, '\x08') : "") +
                        std::string(row.guide.size(), '\x0B');
    // Must come before the text is padded: it measures the row by the text's length, and after
    // padding that would be 80 and add nothing.
    attrs += std::string(80 - text.size(), char(kBlankAttr));
    text += std::string(80 - text.size(), ' ');
    EXPECT_EQ(PageText(form, row.row), text) << "row " << row.row;
    EXPECT_EQ(PageAttrs(form, row.row), attrs) << "row " << row.row;
  }
  for (int row = 22; row <= 25; ++row) EXPECT_TRUE(RowIsBlank(form, row)) << "row " << row;
}

TEST(EnlistScreens, LetterFromTheTitleScreenEchoesAtTheAliasCell) {
  TempDir dir;
  const ProcessResult result =
      RunEnlist(dir, std::string(kSettle) + " 'q' " + kSettle + " " + kSettle +
                         " dump:form.bin Enter Enter Enter Enter Enter Enter Enter Enter");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string form = ReadFile(dir / "form.bin");
  ASSERT_EQ(form.size(), size_t(pc::kTextMemoryBytes));
  // Label and separator fill ten cells, so the letter lands in the eleventh, over the first dot.
  // The dot after it shows that typing replaces the guide cell by cell rather than clearing it.
  EXPECT_EQ(PageText(form, 12).substr(0, 12), "   al1as: q.");
  EXPECT_EQ(PageAttrs(form, 12)[10], '\x0B');
}

TEST(EnlistScreens, AnOverlongAnswerRunsOnPastItsGuideOntoTheNextRow) {
  TempDir dir;
  const std::string alias = Cycle("abcdefghijklmnopqrstuvwxyz", 75);
  const ProcessResult result =
      RunEnlist(dir, std::string(kSettle) + " Right " + Line(alias) + "'Jo' +10 dump:form.bin " +
                         "Enter Enter Enter Enter Enter Enter Enter");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string form = ReadFile(dir / "form.bin");
  ASSERT_EQ(form.size(), size_t(pc::kTextMemoryBytes));
  // Columns 11-80 of row 12 hold the first 70 characters, the last five overwrite row 13's
  // label, and the next field still starts at column 15.
  EXPECT_EQ(PageText(form, 12).substr(10), alias.substr(0, 70));
  // The five overflowing characters replace "   r3" of the label, leaving "al nam3: " and then the
  // new answer, 16 cells in all.
  EXPECT_EQ(PageText(form, 13).substr(0, 16), alias.substr(70) + "al nam3: Jo");
  // The overwritten label cells take the input colour, not the label's colour 3.
  EXPECT_EQ(PageAttrs(form, 13).substr(0, 5), std::string(5, '\x0B'));
}

TEST(EnlistScreens, ExitBannerAtTheTopLeftWhileTheLastFadeRuns) {
  TempDir dir;
  const std::string keys =
      std::string(kSettle) + " Enter Enter Enter Enter Enter Enter Enter Enter";
  // A first run finds where the mode set and the last key fall; a second, the same up to its
  // last key, dumps the page a few frames into the last fade.
  ASSERT_EQ(RunEnlist(dir, keys, (dir / "trace").string()).exitCode, 0);
  const uint64_t modeFrame = LastFrameOf(dir / "trace", "mode 03");
  const uint64_t lastKeyFrame = LastFrameOf(dir / "trace", "key ");
  // Also protects the unsigned subtraction below from wrapping round, and fails if no mode set was
  // traced, since its frame would then be 0.
  ASSERT_GT(modeFrame, lastKeyFrame);
  const ProcessResult result = RunEnlist(
      dir, keys + " +" + std::to_string(modeFrame - lastKeyFrame + 3) + " dump:banner.bin");
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::string page = ReadFile(dir / "banner.bin");
  ASSERT_EQ(page.size(), size_t(pc::kTextMemoryBytes));
  const std::string banner = PageText(page, 1);
  // On a blank row the search returns npos, and adding 1 wraps that to 0, so the length is then
  // zero. Spaces between the banner's words lie within the length and must have its colour too.
  const size_t length = banner.find_last_not_of(' ') + 1;
  EXPECT_TRUE(banner.starts_with("enlist ")) << banner;
  EXPECT_NE(banner.find("wug"), std::string::npos) << banner;
  EXPECT_NE(banner.find(HQ_BOARD_NAME), std::string::npos) << banner;
  EXPECT_NE(banner.find(HQ_BOARD_PHONE), std::string::npos) << banner;
  EXPECT_EQ(PageAttrs(page, 1).substr(0, length), std::string(length, '\x03'));
  EXPECT_EQ(PageAttrs(page, 1).substr(length), std::string(80 - length, char(kBlankAttr)));
  for (int row = 2; row <= 25; ++row) EXPECT_TRUE(RowIsBlank(page, row)) << "row " << row;
}

// ---------------------------------------------------------------------------------------------
// A run in this process, on a machine the test can look into after the end

struct InProcessRun {
  // Started in `dir`, or in `current` when given (a path that may lead into an archive).
  explicit InProcessRun(const TempDir& dir, const std::string& keys, const fs::path& current = {})
      : machine(pc::DosOptions{"/", (current.empty() ? dir.Path() : current).string()}) {
    std::vector<host::ScriptItem> items;
    std::string error;
    // Non-fatal checks, because the fatal ones contain a return statement, which a constructor
    // does not accept.
    EXPECT_TRUE(host::ParseKeyScript(keys, items, error)) << error;
    EXPECT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
    host::HeadlessHost headless(std::move(items), 20000, "enlist");
    // The host is local to this constructor while the machine lives on as a member, so it is
    // detached again before it is destroyed. The tests may then inspect the machine but not run it
    // further.
    machine.SetHost(&headless);
    exitCode = pc::RunProgram(machine, enlist::EnlistMain);
    machine.SetHost(nullptr);
    // Closed before it is read back, so that the buffered events are in the file.
    machine.EventTrace().Close();
    events = TraceEvents(dir / "trace");
  }
  std::string Page() {
    // Copies the live text memory in the same layout as a page dump, so the same row helpers work
    // on both.
    return std::string(reinterpret_cast<const char*>(machine.Bus().Video().Memory()),
                       size_t(pc::kTextMemoryBytes));
  }

  pc::Machine machine;
  // Not an exit status a test expects, so a run that never sets it cannot pass for a success.
  int exitCode = -1;
  std::vector<std::string> events;
};

TEST(EnlistEnd, LeavesTheCursorOnRow24AndTheFadePaletteWithTheBuiltInFont) {
  TempDir dir;
  InProcessRun run(dir, std::string(kSettle) + " Enter Enter Enter Enter Enter Enter Enter Enter");
  ASSERT_EQ(run.exitCode, 0);
  uint8_t row = 0;
  uint8_t column = 0;
  run.machine.BiosServices().CursorPosition(row, column);
  EXPECT_EQ(row, 23);  // 0-based: the command prompt goes on on row 24
  EXPECT_EQ(column, 0);
  EXPECT_EQ(run.machine.Bus().Video().Font(), pc::kBuiltinFont);

  // The 16 text colours hold the fade palette; the rest of the DAC the mode set's defaults.
  pc::VideoAdapter fresh;
  const auto& dac = run.machine.Bus().Video().Dac();
  for (int reg = 0; reg < pc::kDacEntries; ++reg) {
    // The map leads from text colour to DAC register; searching it by value gives the reverse, and
    // the position found is the colour. If a register stands at index 6, its three components are
    // compared with palette entries 18 to 20.
    const auto at = std::find(enlist::DacIndexMap.begin(), enlist::DacIndexMap.end(), reg);
    for (int component = 0; component < 3; ++component) {
      const size_t i = size_t(reg * 3 + component);
      if (at == enlist::DacIndexMap.end()) {
        EXPECT_EQ(dac[i], fresh.Dac()[i]) << "register " << reg;
      } else {
        const auto colour = size_t(at - enlist::DacIndexMap.begin());
        EXPECT_EQ(dac[i], enlist::FadePalette[colour * 3 + size_t(component)])
            << "register " << reg;
      }
    }
  }
  EXPECT_FALSE(run.machine.Timer().HookInstalled());
  ExpectHookGivenBack(run.events, 0);
}

TEST(EnlistEnd, CtrlBreakOnTheFormEndsWith255AndGivesTheHookBackWithoutAFile) {
  TempDir dir;
  const ProcessResult result = RunEnlist(
      dir, std::string(kSettle) + " 'ab' " + kSettle + " Ctrl+Break", (dir / "trace").string());
  EXPECT_EQ(result.exitCode, 255) << result.err;
  ExpectHookGivenBack(TraceEvents(dir / "trace"), 255);
  // The break comes while the alias is still being typed, before the program has got to creating
  // its file.
  EXPECT_FALSE(fs::exists(dir / "wug.app"));
}

// ---------------------------------------------------------------------------------------------
// Failures of the file, made for real

struct FailureCase {
  std::string name;
  // False where the host does not let the test make the failure.
  bool (*prepare)(const TempDir&);
  // Serves both as the expected exit code and as the number in the run-time error message.
  int status;
};

std::vector<FailureCase> FailureCases() {
  return {
      {"DirectoryNamedLikeTheFile",
       [](const TempDir& dir) { return fs::create_directory(dir / "wug.app"); }, 5},
      // wug.app as a device node like /dev/full (the host's 1:7), which only root may make.
      {"FullDisk",
       [](const TempDir& dir) {
         return mknod((dir / "wug.app").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
       },
       101},
      // A link planted in a shared directory: never followed, its target untouched.
      {"PlantedLink",
       [](const TempDir& dir) {
         std::error_code ignored;
         // World-writable with the sticky bit, like a shared temporary directory. An error here is
         // ignored and the case still runs with the link in place.
         fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit, ignored);
         WriteFile(dir / "victim", "the victim's own bytes\n");
         fs::create_symlink(dir / "victim", dir / "wug.app");
         return true;
       },
       5},
  };
}

void ExpectVictimUntouched(const TempDir& dir) {
  // Only the link case creates this file; for the others there is nothing to compare, so both
  // tests can call this for each case.
  if (fs::exists(dir / "victim")) {
    EXPECT_EQ(ReadFile(dir / "victim"), "the victim's own bytes\n");
  }
}

void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

class EnlistFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EnlistFailure, EndsWithTheStatusAsExitCodeAndGivesTheHookBack) {
  TempDir dir;
  if (!GetParam().prepare(dir)) GTEST_SKIP() << "the failure cannot be made here";
  const ProcessResult result = RunEnlist(dir,
                                         std::string(kSettle) +
                                             " Enter Enter Enter Enter "
                                             "Enter Enter Enter Enter",
                                         (dir / "trace").string());
  EXPECT_EQ(result.exitCode, GetParam().status) << result.err;
  const auto events = TraceEvents(dir / "trace");
  ExpectHookGivenBack(events, GetParam().status);
  // No mode set: the run stops before its exit.
  EXPECT_EQ(std::count(events.begin(), events.end(), "mode 03"), 0);
  ExpectVictimUntouched(dir);
}

TEST_P(EnlistFailure, ShowsTheRunTimeErrorLineInsteadOfDoneAndNoBanner) {
  TempDir dir;
  if (!GetParam().prepare(dir)) GTEST_SKIP() << "the failure cannot be made here";
  // Run in this process rather than as a child, so that the timer hook and the text page can be
  // read after the program has stopped.
  InProcessRun run(dir, std::string(kSettle) + " Enter Enter Enter Enter Enter Enter Enter Enter");
  EXPECT_EQ(run.exitCode, GetParam().status);
  EXPECT_FALSE(run.machine.Timer().HookInstalled());
  ExpectHookGivenBack(run.events, GetParam().status);

  const std::string page = run.Page();
  const std::string first = PageText(page, 1);
  const std::string error = "Runtime error " + std::to_string(GetParam().status) + " at ";
  // The error text must follow the progress message directly on the same row. The address after
  // "at " is left open.
  EXPECT_TRUE(first.starts_with("creating wug.app..." + error)) << first;
  EXPECT_EQ(first.find(" done!"), std::string::npos) << first;
  for (int row = 2; row <= 25; ++row) EXPECT_TRUE(RowIsBlank(page, row)) << "row " << row;
  ExpectVictimUntouched(dir);
}

INSTANTIATE_TEST_SUITE_P(Enlist, EnlistFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------
// Started inside an archive: nothing in it can be written

TEST(EnlistInAPack, EndsWithError5AndWritesNothing) {
  TempDir dir;
  fs::create_directories(dir / "src" / "ART");
  WriteFile(dir / "src" / "ART" / "PIECE.ANS", "piece\r\n");
  ASSERT_EQ(ZipInto(dir / "PACK.ZIP", dir / "src", {"ART"}), 0);
  // With the sources removed, the pack is the only entry left, which the count at the end of each
  // round depends on.
  fs::remove_all(dir / "src");
  const std::string before = ReadFile(dir / "PACK.ZIP");
  // Starts once at the top of the archive and once in a directory inside it, both addressed as if
  // the ZIP file were a directory itself.
  for (const fs::path& current : {dir / "PACK.ZIP", dir / "PACK.ZIP" / "ART"}) {
    SCOPED_TRACE(current);
    InProcessRun run(dir, std::string(kSettle) + " Enter Enter Enter Enter Enter Enter Enter Enter",
                     current);
    EXPECT_EQ(run.exitCode, 5);
    ExpectHookGivenBack(run.events, 5);
    EXPECT_TRUE(PageText(run.Page(), 1).starts_with("creating wug.app...Runtime error 5 at "));
    // The run's own trace lies beside the pack and has to go before the entries are counted, or
    // the count would be 2.
    fs::remove(dir / "trace");
    // Compares the whole archive byte for byte, so a rewrite that kept the same members would show
    // up as well.
    EXPECT_EQ(ReadFile(dir / "PACK.ZIP"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "nothing written beside the pack";
  }
}

}  // namespace
