// The PIT: its control word, the divisors a tone is given and the BIOS tick's schedule.
#include "pc/pit.h"

#include <gtest/gtest.h>

namespace {

using Access = pc::PitControlWord::Access;

TEST(PitControlWord, ReadsEachFieldOfTheWord) {
  struct Case {
    uint8_t raw;
    uint8_t channel;
    Access access;
    uint8_t mode;
    bool bcd;
  };
  const Case cases[] = {
      {0xB6, 2, Access::kLowThenHigh, 3, false}, {0x36, 0, Access::kLowThenHigh, 3, false},
      {0x00, 0, Access::kLatch, 0, false},       {0x55, 1, Access::kLowByte, 2, true},
      {0xEF, 3, Access::kHighByte, 7, true},
  };
  for (const Case& c : cases) {
    const pc::PitControlWord word{c.raw};
    EXPECT_EQ(word.Channel(), c.channel) << int(c.raw);
    EXPECT_EQ(word.AccessMode(), c.access) << int(c.raw);
    EXPECT_EQ(word.OperatingMode(), c.mode) << int(c.raw);
    EXPECT_EQ(word.Bcd(), c.bcd) << int(c.raw);
    EXPECT_EQ(pc::PitControlWord::Of(c.channel, c.access, c.mode, c.bcd).raw, c.raw);
  }
  EXPECT_EQ(pc::kSpeakerToneControl.raw, 0xB6);
}

TEST(PitDivisor, IsTheClocksWholeCyclesInOnePeriod) {
  struct Case {
    uint32_t hz;
    uint32_t divisor;
  };
  // 41 Hz divides the clock rounded to 1193182 Hz exactly, but not the clock itself.
  const Case cases[] = {{19, 62799}, {41, 29101}, {440, 2711}, {896, 0x533}, {2000, 596}};
  for (const Case& c : cases) EXPECT_EQ(pc::PitDivisorFor(c.hz), c.divisor) << c.hz;
  for (uint32_t hz = 1; hz <= 65535; ++hz) ASSERT_EQ(pc::PitDivisorFor(hz), 1193181u / hz) << hz;
}

TEST(TimerTick, TicksAreTheClockOver65536InDots) {
  EXPECT_EQ(pc::TimerTickDots(0), 0);
  // 18.2065 ticks a second: the 18th and 19th fall either side of one second.
  EXPECT_LT(pc::TimerTickDots(18), pc::kDotClockHz);
  EXPECT_GT(pc::TimerTickDots(19), pc::kDotClockHz);
  // The 1193182nd tick ends exactly 65536 seconds in.
  EXPECT_EQ(pc::TimerTickDots(pc::kPitHz), 65536 * pc::kDotClockHz);
}

}  // namespace
