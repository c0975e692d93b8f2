#pragma once
// The programmable interval timer: its input clock, channel 0 as the BIOS tick, channel 2 as
// the speaker's tone, and the control word that programs a channel.
#include <cstdint>

#include "pc/timing.h"

namespace pc {

class DeviceBus;

// The PIT's input clock is the 14.31818 MHz crystal over 12: 105/88 MHz = 1193181.81... Hz,
// kept as the exact fraction.
constexpr int64_t kPitClockNumerator = 13'125'000;
constexpr int64_t kPitClockDenominator = 11;
// The clock to the nearest Hz. The BIOS tick is scheduled by it and a tone's pitch reported in
// it, which the traces and the sound of every run depend on.
constexpr int64_t kPitHz = (kPitClockNumerator + kPitClockDenominator / 2) / kPitClockDenominator;
static_assert(kPitHz == 1'193'182);

// The divisor that sounds `hz` (1 and up): the clock's whole cycles in one period,
// floor(105/88 MHz / hz). That is floor(1193181 / hz) for every hz, as the integer part of the
// clock divides the same; the clock to the nearest Hz would not (1193182 / 41 is 29102).
constexpr uint32_t PitDivisorFor(uint32_t hz) {
  return uint32_t(kPitClockNumerator / (kPitClockDenominator * int64_t{hz}));
}

// Channel 0 counts the BIOS tick: divisor 65536, 18.2065 Hz.
constexpr int64_t kTimerDivisor = 65536;

// Start of BIOS tick k in dots, exact in integers so ticks never drift.
constexpr Dots TimerTickDots(int64_t k) {
  const int64_t pitCycles = k * kTimerDivisor;
  return (pitCycles / kPitHz) * kDotClockHz + (pitCycles % kPitHz) * kDotClockHz / kPitHz;
}

constexpr uint16_t kPitChannel2Port = 0x42;
constexpr uint16_t kPitControlPort = 0x43;

// The control word written to port 43h:
//   b7-6 channel | b5-4 access (00 latch, 01 low byte, 10 high byte, 11 low then high)
//   | b3-1 operating mode | b0 BCD counting
struct PitControlWord {
  enum class Access : uint8_t { kLatch = 0, kLowByte = 1, kHighByte = 2, kLowThenHigh = 3 };
  static constexpr uint8_t kSquareWave = 3;  // mode 3, what a tone is made with

  uint8_t raw = 0;

  static constexpr PitControlWord Of(uint8_t channel, Access access, uint8_t mode, bool bcd) {
    return {
        uint8_t((channel & 0x03) << 6 | uint8_t(access) << 4 | (mode & 0x07) << 1 | (bcd ? 1 : 0))};
  }
  constexpr uint8_t Channel() const { return raw >> 6; }
  constexpr Access AccessMode() const { return Access((raw >> 4) & 0x03); }
  constexpr uint8_t OperatingMode() const { return (raw >> 1) & 0x07; }
  constexpr bool Bcd() const { return (raw & 0x01) != 0; }
};

// Channel 2, the divisor's low byte then its high byte, a square wave, binary: B6h.
constexpr PitControlWord kSpeakerToneControl =
    PitControlWord::Of(2, PitControlWord::Access::kLowThenHigh, PitControlWord::kSquareWave, false);

// Programs channel 2 with a square wave of the clock over `divisor`, as the BIOS and the programs
// do it, through the bus: the control word, then the divisor's two bytes.
// The speaker sounds it while both gate bits of port 61h are on. Program's thread.
void ProgramSpeakerTone(DeviceBus& bus, uint16_t divisor);

}  // namespace pc
