// The palette fades through the DAC's ports, seen in the machine's trace and in the DAC.
#include "enlist/fades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/test_support.h"

namespace {

using namespace testing_support;

// The registers of text colours 0-15 in mode 3 and the colours the fades load, written out
// here once more so that the tables in the program are checked, not copied.
constexpr std::array<int, 16> kRegisterOf = {0,  1,  2,  3,  4,  5,  20, 7,
                                             56, 57, 58, 59, 60, 61, 62, 63};
constexpr std::array<std::array<int, 3>, 16> kColour = {{{0, 0, 0},
                                                         {0, 0, 42},
                                                         {0, 42, 0},
                                                         {0, 42, 42},
                                                         {42, 0, 0},
                                                         {42, 0, 42},
                                                         {42, 21, 0},
                                                         {42, 42, 42},
                                                         {21, 21, 21},
                                                         {21, 0, 63},
                                                         {0, 63, 0},
                                                         {21, 63, 63},
                                                         {63, 21, 21},
                                                         {63, 21, 63},
                                                         {63, 63, 21},
                                                         {63, 63, 63}}};
constexpr int kRegisters = 16 * 22;

struct DacEvent {
  uint64_t frame = 0;
  std::string text;  // "dac-index 14", "dac-data 2A"
};

std::string Hex2(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// The DAC writes of a trace, in order.
std::vector<DacEvent> DacEvents(const std::filesystem::path& trace) {
  std::vector<DacEvent> events;
  for (const TraceLine& line : ReadTrace(trace)) {
    if (line.event == "dac-index" || line.event == "dac-data") {
      events.push_back({line.frame, line.Text()});
    }
  }
  return events;
}

// What one fade must write: per step, per colour, the index and three levels.
std::vector<std::string> ExpectedWrites(const std::vector<int>& steps) {
  std::vector<std::string> writes;
  for (int s : steps) {
    for (int c = 0; c < 16; ++c) {
      writes.push_back("dac-index " + Hex2(kRegisterOf[c]));
      // A component of 21, 42 or 63 goes out as s, 2s or 3s.
      for (int v : kColour[c]) writes.push_back("dac-data " + Hex2(v / 21 * s));
    }
  }
  return writes;
}

std::vector<int> Steps(int from, int to) {
  std::vector<int> steps;
  for (int s = from;; s += from < to ? 1 : -1) {
    steps.push_back(s);
    if (s == to) break;
  }
  return steps;
}

// Loads junk into the whole DAC through its ports, so that nothing is left to chance.
void FillDac(pc::Machine& machine, uint8_t level) {
  machine.Bus().Out8(pc::kDacWriteIndexPort, 0);
  for (int i = 0; i < pc::kDacEntries * 3; ++i) machine.Bus().Out8(pc::kDacDataPort, level);
}

std::array<int, 3> DacColour(pc::Machine& machine, int reg) {
  const auto& dac = machine.Bus().Video().Dac();
  return {dac[size_t(reg) * 3], dac[size_t(reg) * 3 + 1], dac[size_t(reg) * 3 + 2]};
}

bool InRetrace(const pc::Machine& machine) {
  return (pc::VideoAdapter::StatusAt(machine.Clock().Now() % pc::kDotsPerFrame) &
          pc::kStatusVerticalRetrace) != 0;
}

struct FadeCase {
  const char* name;
  void (*fade)(pc::Machine&);
  int firstStep;
  int lastStep;
};

void PrintTo(const FadeCase& fade, std::ostream* out) {
  *out << fade.name;
}

class FadeWrites : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeWrites, EachRegisterGetsItsIndexThenRedGreenBlueInColourOrder) {
  const FadeCase& fade = GetParam();
  TempDir dir;
  pc::Machine machine;
  FillDac(machine, 0x11);  // the fade reads nothing of what the DAC held
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  fade.fade(machine);
  machine.EventTrace().Close();

  const auto events = DacEvents(dir / "trace");
  std::vector<std::string> writes;
  for (const auto& event : events) writes.push_back(event.text);
  EXPECT_EQ(writes, ExpectedWrites(Steps(fade.firstStep, fade.lastStep)));
}

TEST_P(FadeWrites, WaitsForTheRetraceAfterEveryRegister) {
  const FadeCase& fade = GetParam();
  TempDir dir;
  pc::Machine machine;
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  fade.fade(machine);
  machine.EventTrace().Close();

  // The fade returns from the wait after its last register, so inside a retrace.
  EXPECT_TRUE(InRetrace(machine));

  // Registers per frame: as many as the machine writes within one retrace pulse, which is
  // fewer than one step's 16; waiting once per step would put 16 in a frame, and waiting for
  // the bit to go back to 0 first only one.
  std::map<uint64_t, int> registersInFrame;
  for (const auto& event : DacEvents(dir / "trace")) {
    if (event.text.starts_with("dac-index")) ++registersInFrame[event.frame];
  }
  constexpr pc::Dots kPulseDots = pc::kRetraceEndDots - pc::kRetraceStartDots;
  constexpr int kRegisterDots = 5 * int(pc::kPortAccessDots);  // four writes and a status read
  constexpr int kMostPerPulse = int(kPulseDots / kRegisterDots) + 1;
  static_assert(kMostPerPulse < 16);
  int most = 0;
  for (const auto& [frame, count] : registersInFrame) most = std::max(most, count);
  EXPECT_LE(most, kMostPerPulse + 1);  // frame 0 also holds the first register, before any wait
  EXPECT_GT(most, 1);
  // Every frame from the first to the last carries registers: a fade takes some 25 frames.
  const uint64_t first = registersInFrame.begin()->first;
  const uint64_t last = registersInFrame.rbegin()->first;
  EXPECT_EQ(registersInFrame.size(), last - first + 1);
  EXPECT_GE(registersInFrame.size(), size_t(kRegisters / (kMostPerPulse + 1)));
  EXPECT_LE(registersInFrame.size(), 40u);
}

INSTANTIATE_TEST_SUITE_P(Fades, FadeWrites,
                         ::testing::Values(FadeCase{"FadeOut", enlist::FadeOut, 21, 0},
                                           FadeCase{"FadeIn", enlist::FadeIn, 0, 21}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Fades, FadeInEndsOnTheStoredPaletteWithItsOwnColoursNineAndTen) {
  pc::Machine machine;
  FillDac(machine, 0x2A);
  enlist::FadeIn(machine);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(DacColour(machine, kRegisterOf[c]), kColour[size_t(c)]) << "colour " << c;
  }
  EXPECT_EQ(DacColour(machine, 57), (std::array<int, 3>{21, 0, 63}));
  EXPECT_EQ(DacColour(machine, 58), (std::array<int, 3>{0, 63, 0}));
}

TEST(Fades, FadeOutEndsBlack) {
  pc::Machine machine;
  enlist::FadeOut(machine);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(DacColour(machine, kRegisterOf[c]), (std::array<int, 3>{0, 0, 0})) << "colour " << c;
  }
}

TEST(Fades, RegistersOutsideTheSixteenKeepWhatTheyHeld) {
  TempDir dir;
  pc::Machine machine;
  FillDac(machine, 0x15);
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  enlist::FadeOut(machine);
  enlist::FadeIn(machine);
  machine.EventTrace().Close();

  const std::set<int> sixteen(kRegisterOf.begin(), kRegisterOf.end());
  for (int reg = 0; reg < pc::kDacEntries; ++reg) {
    if (sixteen.count(reg) != 0) continue;
    EXPECT_EQ(DacColour(machine, reg), (std::array<int, 3>{0x15, 0x15, 0x15}))
        << "register " << reg;
  }
  // Colour 6 goes to register 20, 8-15 to 56-63: 6 and 8-15 are never addressed.
  for (const auto& event : DacEvents(dir / "trace")) {
    if (!event.text.starts_with("dac-index")) continue;
    EXPECT_EQ(sixteen.count(std::stoi(event.text.substr(10), nullptr, 16)), 1u) << event.text;
  }
}

struct StepCase {
  int step;
  std::array<int, 3> colour11;  // (21, 63, 63) at full strength
  std::array<int, 3> colour6;   // (42, 21, 0)
};

void PrintTo(const StepCase& step, std::ostream* out) {
  *out << "step " << step.step;
}

class FadeStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(FadeStep, ScalesEachLevelByTheStep) {
  pc::Machine machine;
  enlist::LoadFadeStep(machine, GetParam().step);
  EXPECT_EQ(DacColour(machine, 59), GetParam().colour11);
  EXPECT_EQ(DacColour(machine, 20), GetParam().colour6);
}

INSTANTIATE_TEST_SUITE_P(Fades, FadeStep,
                         ::testing::Values(StepCase{0, {0, 0, 0}, {0, 0, 0}},
                                           StepCase{1, {1, 3, 3}, {2, 1, 0}},
                                           StepCase{10, {10, 30, 30}, {20, 10, 0}},
                                           StepCase{21, {21, 63, 63}, {42, 21, 0}}),
                         [](const auto& param) {
                           return "Step" + std::to_string(param.param.step);
                         });

}  // namespace
