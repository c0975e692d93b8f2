// The smooth scroller through the machine's trace: each SetScroll leaves one triple of CRTC
// writes (start address high and low, preset row scan), one per frame. Keys come from a small
// host at chosen frames, counted from the frame in which the scroller starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "support/test_keys.h"
#include "support/test_support.h"
#include "tessera/art_viewer.h"
#include "tessera/tessera.h"

namespace {

using namespace testing_support;

// A scroller run ends long before this; a hang ends as by Ctrl-Break and fails the test.
constexpr uint64_t kFrameLimit = 2000;

// Puts keys into the buffer at the top of chosen frames and notes what each frame shows.
class KeyHost : public pc::HostLink {
 public:
  void At(uint64_t frame, pc::Key key) { keys_.insert({frame, key}); }
  void SetBase(uint64_t base) { base_ = base; }

  void OnFrameStart(pc::Machine& machine) override {
    if (machine.Clock().FrameNumber() < base_) return;
    const uint64_t frame = machine.Clock().FrameNumber() - base_;
    const auto [first, last] = keys_.equal_range(frame);
    for (auto it = first; it != last; ++it) machine.BiosServices().PushKey(it->second);
    const pc::VideoAdapter& video = machine.Bus().Video();
    shown.push_back(video.LatchedStartAddress() / pc::kColumns * tessera::kScanLinesPerRow +
                    video.LatchedRowScan());
    if (frame > kFrameLimit) machine.RequestTerminate();
  }

  std::vector<int> shown;  // the position each frame showed, from the base frame on

 private:
  std::multimap<uint64_t, pc::Key> keys_;
  uint64_t base_ = 0;
};

struct ScrollCall {
  uint64_t frame;  // of the row scan's write, during the retrace the call waited for
  int position;
};

// The SetScroll calls in the trace, from the CRTC writes 0Ch, 0Dh and 08h.
std::vector<ScrollCall> ScrollCalls(const std::filesystem::path& trace) {
  std::vector<ScrollCall> calls;
  unsigned start = 0;
  for (const TraceLine& line : ReadTrace(trace)) {
    std::string index;
    std::string value;
    if (line.event != "crtc" || !(std::istringstream(line.values) >> index >> value)) continue;
    const unsigned v = unsigned(std::stoul(value, nullptr, 16));
    if (index == "0C") {
      start = v << 8;
    } else if (index == "0D") {
      start |= v;
    } else if (index == "08") {
      calls.push_back({line.frame, int(start / pc::kColumns) * tessera::kScanLinesPerRow + int(v)});
    }
  }
  return calls;
}

std::vector<int> Positions(const std::vector<ScrollCall>& calls) {
  std::vector<int> positions;
  for (const auto& call : calls) positions.push_back(call.position);
  return positions;
}

std::vector<int> Slice(const std::vector<int>& v, size_t from, size_t count) {
  if (from >= v.size()) return {};
  return std::vector<int>(v.begin() + std::ptrdiff_t(from),
                          v.begin() + std::ptrdiff_t(std::min(v.size(), from + count)));
}

// Frames of the automatic pass of a picture: down and up, each showing Last + 1 rows.
size_t PassFrames(uint16_t deepestRow) {
  return deepestRow > 25 ? 2 * (deepestRow - 24u) : 0;
}

// One scroller run on a fresh machine, traced into a temporary directory.
struct ScrollRun {
  ScrollRun() {
    EXPECT_TRUE(machine.EventTrace().Open(tracePath.string()));
    machine.SetHost(&host);
  }
  ~ScrollRun() { machine.SetHost(nullptr); }

  // Runs the scroller over a picture of deepestRow rows; frame 0 is the first it shows.
  void Run(uint16_t deepestRow) {
    tessera.ansi.DeepestRow = deepestRow;
    base = machine.Clock().FrameNumber() + 1;
    host.SetBase(base);
    const int code = pc::RunProgram(machine, [&](pc::Machine& m) {
      m.Clock().AdvanceToNextFrame();
      tessera::ScrollArt(tessera);
      endFrame = m.Clock().FrameNumber() - base;
      // Two more frames show what the scroller left behind.
      m.Clock().AdvanceToNextFrame();
      m.Clock().AdvanceToNextFrame();
    });
    ASSERT_EQ(code, 0) << "the scroller did not leave";
    machine.EventTrace().Close();
    calls = ScrollCalls(tracePath);
    positions = Positions(calls);
  }

  TempDir dir;
  std::filesystem::path tracePath = dir / "trace.txt";
  KeyHost host;
  pc::Machine machine;
  tessera::Tessera tessera{machine};
  uint64_t base = 0;
  uint64_t endFrame = 0;
  std::vector<ScrollCall> calls;
  std::vector<int> positions;
};

TEST(Scroller, PassOf26RowsShows0_16_16_0AndEachCallPacesOneFrame) {
  ScrollRun run;
  run.host.At(10, kEsc);
  run.Run(26);
  ASSERT_EQ(run.positions.size(), 12u);  // the pass, frames 4-10 under the keys, back to 0
  EXPECT_EQ(Slice(run.positions, 0, 4), (std::vector<int>{0, 16, 16, 0}));
  for (size_t k = 0; k < run.calls.size(); ++k) {
    EXPECT_EQ(run.calls[k].frame, run.base + k) << "call " << k;
  }
  // A call's start address and row scan are on the screen from the next frame on.
  EXPECT_EQ(Slice(run.host.shown, 1, 4), (std::vector<int>{0, 16, 16, 0}));
  // Under the keys the view stands at 0 until the Esc read in frame 10 ends the loop.
  for (size_t k = 4; k < run.positions.size(); ++k) EXPECT_EQ(run.positions[k], 0) << k;
}

TEST(Scroller, APictureOf25RowsWaitsForASecondEscWithoutMoving) {
  ScrollRun run;
  run.host.At(0, kEsc);  // waiting when the scroller starts: read and dropped
  run.host.At(3, kDown);
  run.host.At(6, kEsc);
  run.Run(25);
  EXPECT_EQ(run.positions, (std::vector<int>{0}));
  EXPECT_EQ(run.endFrame, 6u);
  EXPECT_EQ(run.calls[0].frame, run.base + 6);
}

TEST(Scroller, DownFromRestMovesBy3_3_3_2_2_2_1_1_1) {
  ScrollRun run;
  const size_t k = PassFrames(40);
  run.host.At(k, kDown);
  run.host.At(k + 14, kEsc);
  run.Run(40);
  EXPECT_EQ(Slice(run.positions, k, 12),
            (std::vector<int>{0, 3, 6, 9, 11, 13, 15, 16, 17, 18, 18, 18}));
}

TEST(Scroller, APictureDeeperThanThePageScrollsToThePagesLastFullRow) {
  // Tabs carry the cursor down without drawing, so a file can say it is 30000 rows deep;
  // the page keeps 409 full rows and End stops at the last of them.
  ScrollRun run;
  run.host.At(0, kEnd);  // stops the pass at once; its scan code is read as a plain key
  run.host.At(1, kEnd);
  run.host.At(3, kEsc);
  run.Run(30000);
  ASSERT_GE(run.positions.size(), 3u);
  EXPECT_EQ(run.positions[2], (409 - 25) * tessera::kScanLinesPerRow);
}

TEST(Scroller, BouncesFromTheBottomHalvedAtVelocity20) {
  // PgDn, Down, Down bring the velocity to 20 on the way down; the bottom is at 128.
  ScrollRun run;
  const size_t k = PassFrames(33);
  run.host.At(k, kPgDn);
  run.host.At(k + 1, kDown);
  run.host.At(k + 2, kDown);
  run.host.At(k + 12, kEsc);
  run.Run(33);
  EXPECT_EQ(Slice(run.positions, k, 11),
            (std::vector<int>{0, 16, 35, 57, 78, 99, 120, 128, 118, 108, 99}));
}

struct ThresholdCase {
  const char* what;
  uint16_t deepestRow;
  std::vector<pc::Key> keys;  // one per frame from the first frame under the keys
  size_t waitFrames;          // frames without keys before the tested key
  pc::Key tested;
  int before;  // the position the tested key is read at
  int after;   // the position the next frame shows
};

TEST(Scroller, PageKeysChooseTheirStepByTheDistanceToTheEnd) {
  const ThresholdCase cases[] = {
      {"PgUp at 160 gives -6", 35, {kEnd}, 0, kPgUp, 160, 154},
      // End, then Up comes to rest 15 lines higher, at 161.
      {"PgUp at 161 gives -16", 36, {kEnd, kUp}, 8, kPgUp, 161, 145},
      {"PgDn below 30 rows always gives 6", 26, {}, 0, kPgDn, 0, 6},
      {"PgDn at the threshold gives 6", 30, {}, 0, kPgDn, 0, 6},
      {"PgDn before the threshold gives 16", 31, {}, 0, kPgDn, 0, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollRun run;
    size_t frame = PassFrames(c.deepestRow);
    for (const auto& key : c.keys) run.host.At(frame++, key);
    const size_t tested = frame + c.waitFrames;
    run.host.At(tested, c.tested);
    run.host.At(tested + 3, kEsc);
    run.Run(c.deepestRow);
    ASSERT_GT(run.positions.size(), tested + 1);
    EXPECT_EQ(run.positions[tested], c.before);
    EXPECT_EQ(run.positions[tested + 1], c.after);
  }
}

TEST(Scroller, HomeAndEndJumpAndStopTheMotion) {
  ScrollRun run;
  const size_t k = PassFrames(60);
  run.host.At(k, kDown);
  run.host.At(k + 1, kEnd);
  run.host.At(k + 3, kHome);
  run.host.At(k + 7, kEsc);
  run.Run(60);
  EXPECT_EQ(Slice(run.positions, k, 8), (std::vector<int>{0, 3, 560, 560, 0, 0, 0, 0}));
}

TEST(Scroller, EnterAndSpaceStopTheView) {
  ScrollRun run;
  const size_t k = PassFrames(60);
  run.host.At(k, kPgDn);
  run.host.At(k + 2, kEnter);
  run.host.At(k + 4, kDown);  // an extended key sets LastKey to 0: the hold ends
  run.host.At(k + 5, kSpace);
  run.host.At(k + 8, kEsc);
  run.Run(60);
  EXPECT_EQ(Slice(run.positions, k, 9), (std::vector<int>{0, 16, 32, 32, 32, 35, 35, 35, 35}));
}

TEST(Scroller, EscDuringThePassLeavesAfterOneFrame) {
  ScrollRun run;
  run.host.At(5, kEsc);  // seen before position 6 of the way down is shown
  run.Run(60);
  EXPECT_EQ(run.positions, (std::vector<int>{0, 16, 32, 48, 64, 80, 96, 0}));
}

TEST(Scroller, AKeyOnTheWayUpStopsThePassWhereItStands) {
  // Down through rows 0-5 in frames 0-5, up from 5 in frames 6-11; a key at frame 8 stops it.
  ScrollRun run;
  run.host.At(8, kDown);  // its scan code is then read as a plain key: no impulse
  run.host.At(11, kEsc);
  run.Run(30);
  EXPECT_EQ(run.positions, (std::vector<int>{0, 16, 32, 48, 64, 80, 80, 64, 48, 48, 48, 48, 0}));
}

std::vector<int> Steps(const std::vector<int>& positions, size_t from, size_t count) {
  std::vector<int> steps;
  for (size_t i = from; i < from + count && i < positions.size(); ++i) {
    steps.push_back(positions[i] - positions[i - 1]);
  }
  return steps;
}

TEST(Scroller, VelocityStopsAt127OnTheWayDown) {
  // PgDn in every frame of a picture of 255 rows: the velocity climbs to 127 and stays there.
  ScrollRun run;
  const size_t k = PassFrames(255);
  for (size_t i = 0; i < 12; ++i) run.host.At(k + i, kPgDn);
  run.host.At(k + 13, kEsc);
  run.Run(255);
  EXPECT_EQ(Steps(run.positions, k + 1, 12),
            (std::vector<int>{16, 32, 48, 63, 79, 95, 110, 126, 127, 127, 127, 127}));
}

TEST(Scroller, VelocityStopsAtMinus128OnTheWayUp) {
  ScrollRun run;
  const size_t k = PassFrames(255);
  run.host.At(k, kEnd);
  for (size_t i = 1; i <= 12; ++i) run.host.At(k + i, kPgUp);
  run.host.At(k + 14, kEsc);
  run.Run(255);
  EXPECT_EQ(Steps(run.positions, k + 2, 12),
            (std::vector<int>{-16, -32, -47, -63, -79, -94, -110, -126, -128, -128, -128, -128}));
}

TEST(Scroller, LeavesTheDisplayAtPosition0) {
  ScrollRun run;
  const size_t k = PassFrames(40);
  run.host.At(k, kEnd);
  run.host.At(k + 2, kEsc);
  run.Run(40);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.positions[k + 1], 240);
  EXPECT_EQ(run.calls.back().position, 0);
  const pc::VideoAdapter& video = run.machine.Bus().Video();
  EXPECT_EQ(video.StartAddress(), 0);
  EXPECT_EQ(video.Crtc(pc::kCrtcPresetRowScan), 0);
  EXPECT_EQ(video.LatchedStartAddress(), 0);
  EXPECT_EQ(video.LatchedRowScan(), 0);
  ASSERT_FALSE(run.host.shown.empty());
  EXPECT_EQ(run.host.shown.back(), 0);
}

TEST(SetScroll, WritesStartAddressBeforeTheRetraceAndRowScanDuringIt) {
  pc::Machine machine;
  tessera::SetScroll(machine, 16 * 7 + 5);
  EXPECT_EQ(machine.Bus().Video().StartAddress(), 7 * 80);
  EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcPresetRowScan), 5);
  // It returns just after the retrace of the first frame, whose start it latched.
  EXPECT_EQ(machine.Clock().FrameNumber(), 0u);
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 7 * 80);
  const pc::Dots inFrame = machine.Clock().Now() % pc::kDotsPerFrame;
  EXPECT_EQ(pc::VideoAdapter::StatusAt(inFrame) & pc::kStatusVerticalRetrace, 0);
  EXPECT_GE(inFrame, pc::kRetraceEndDots);
}

TEST(SetScroll, CalledDuringTheRetraceShowsItsStartOneFrameLater) {
  pc::Machine machine;
  machine.Clock().AdvanceTo(pc::kRetraceStartDots + pc::kDotsPerLine / 2);
  tessera::SetScroll(machine, 16 * 3 + 9);
  // The retrace in progress passes the wait at once; its start address was latched already.
  EXPECT_EQ(machine.Clock().FrameNumber(), 0u);
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0);
  machine.Clock().AdvanceToNextFrame();
  EXPECT_EQ(machine.Bus().Video().LatchedRowScan(), 9);  // the row scan is taken at the frame's top
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0);
  machine.Clock().AdvanceToNextFrame();
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 3 * 80);
}

}  // namespace
