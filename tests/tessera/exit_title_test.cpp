// The exit title through the frames it shows, the trace and the final page: the credit lines,
// the sweep over "wug 1s 1nsan3", the music stopped, the cursor on row 23 and exit code 0.
#include "tessera/exit_title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "support/test_support.h"
#include "tessera/music_module.h"
#include "tessera/tessera.h"

namespace {

using namespace testing_support;

constexpr int kTitleLength = 13;
using TitleRow = std::array<uint8_t, kTitleLength * 2>;  // character, attribute per cell

TitleRow ReadTitleRow(pc::Machine& machine) {
  TitleRow row;
  const uint8_t* page = machine.Bus().Video().Memory() + 3 * 160;
  std::copy_n(page, row.size(), row.begin());
  return row;
}

// Keeps every change of row 4 that a frame shows.
class TitleWatcher : public pc::HostLink {
 public:
  void OnFrameStart(pc::Machine& machine) override {
    const TitleRow row = ReadTitleRow(machine);
    if (shown.empty() || shown.back() != row) shown.push_back(row);
  }
  std::vector<TitleRow> shown;
};

// What frame k of the sweep shows: the title with character k in 11 and its neighbours in 3.
TitleRow SweepFrame(int k) {
  TitleRow row;
  for (int p = 1; p <= kTitleLength; ++p) {
    row[size_t(p - 1) * 2] = uint8_t(tessera::TitleText[size_t(p - 1)]);
    row[size_t(p - 1) * 2 + 1] = p == k ? 11 : (p == k - 1 || p == k + 1) ? 3 : 8;
  }
  return row;
}

class ExitTitleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    tracePath = (dir / "trace.txt").string();
    ASSERT_TRUE(machine.EventTrace().Open(tracePath));
    machine.SetHost(&watcher);
    exitCode = pc::RunProgram(machine, [this](pc::Machine& m) {
      tessera::Tessera tessera(m);
      // As the shell leaves things: the music fading, a fresh mode 3, colour 15 on 0.
      tessera.music.MusicStart(tessera::MusicModule.data(), tessera::MusicModule.size());
      tessera.music.MusicFade();
      m.BiosServices().SetVideoMode(3);
      tessera.console.SetForeground(15);
      tessera.console.SetBackground(0);
      blankPage.assign(m.Bus().Video().Memory(), m.Bus().Video().Memory() + 4000);
      startFrame = m.Clock().FrameNumber();
      watcher.shown = {ReadTitleRow(m)};  // blank: what the screen shows before the sweep
      tessera::ExitTitle(tessera);
    });
    machine.SetHost(nullptr);
    machine.EventTrace().Close();
  }

  const uint8_t* Cell(int column, int row) {
    return machine.Bus().Video().Memory() + (row - 1) * 160 + (column - 1) * 2;
  }

  TempDir dir;
  std::string tracePath;
  pc::Machine machine;
  TitleWatcher watcher;
  std::vector<uint8_t> blankPage;
  uint64_t startFrame = 0;
  int exitCode = -1;
};

TEST_F(ExitTitleRun, EndsTheProgramWithExitCodeZero) {
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(pc::ProgramEnd::Of(machine).Halted());
}

TEST_F(ExitTitleRun, SweepsTheHighlightAcrossTheTitleInFifteenFrames) {
  TitleRow blank;
  std::copy_n(blankPage.begin() + 3 * 160, blank.size(), blank.begin());
  std::vector<TitleRow> expected = {blank};
  for (int k = 1; k <= 15; ++k) expected.push_back(SweepFrame(k));
  EXPECT_EQ(watcher.shown, expected);
  // Frame 7: the blank between the words is lit, characters 6 and 8 are its neighbours.
  const TitleRow frame7 = SweepFrame(7);
  const uint8_t colours[kTitleLength] = {8, 8, 8, 8, 8, 3, 11, 3, 8, 8, 8, 8, 8};
  for (int p = 0; p < kTitleLength; ++p) EXPECT_EQ(frame7[size_t(p) * 2 + 1], colours[p]) << p;
  ASSERT_GE(watcher.shown.size(), 8u);
  EXPECT_EQ(watcher.shown[7], frame7);
}

TEST_F(ExitTitleRun, StopsTheMusicAfterTheWaitsAndThenEnds) {
  const std::vector<TraceLine> trace = ReadTrace(tracePath);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().Text(), "exit 0");
  const auto stop = std::find_if(trace.rbegin(), trace.rend(), [](const TraceLine& line) {
    return line.event == "hook-restore";
  });
  ASSERT_NE(stop, trace.rend()) << "MusicStop gives the timer tick back";
  // 14 x 100 ms + 150 ms of waits, at 70.087 frames a second, then the music stops.
  EXPECT_GE(stop->frame - startFrame, 108u);
  EXPECT_LE(stop->frame - startFrame, 110u);
  EXPECT_EQ(trace.back().frame, stop->frame);
  EXPECT_FALSE(machine.Timer().HookInstalled());
}

TEST_F(ExitTitleRun, LeavesTheCreditsTheTitleAndTheCursorOnRow23) {
  const std::string lines[2] = {std::string(tessera::kCreditLine),
                                std::string(tessera::kNoticeLine)};
  EXPECT_NE(lines[0].find("tessera"), std::string::npos);
  EXPECT_NE(lines[0].find("2.0"), std::string::npos);
  EXPECT_NE(lines[0].find("wug"), std::string::npos);
  std::vector<uint8_t> expected = blankPage;
  for (int row = 0; row < 2; ++row) {
    ASSERT_LT(lines[row].size(), 80u);
    for (size_t c = 0; c < lines[row].size(); ++c) {
      expected[size_t(row) * 160 + c * 2] = uint8_t(lines[row][c]);
      expected[size_t(row) * 160 + c * 2 + 1] = 0x0F;
    }
  }
  for (size_t c = 0; c < tessera::TitleText.size(); ++c) {
    expected[3 * 160 + c * 2] = uint8_t(tessera::TitleText[c]);
    expected[3 * 160 + c * 2 + 1] = 0x08;
  }
  EXPECT_EQ(std::vector<uint8_t>(Cell(1, 1), Cell(1, 1) + 4000), expected);
  uint8_t row = 0;
  uint8_t column = 0;
  machine.BiosServices().CursorPosition(row, column);
  EXPECT_EQ(row, 22);  // row 23, column 1
  EXPECT_EQ(column, 0);
  EXPECT_EQ(machine.Bus().Video().CursorLocation(), 22 * 80);
}

}  // namespace
