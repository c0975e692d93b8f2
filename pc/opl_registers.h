#pragma once
// The register file of the YM3812 (OPL2), as the card and the programs' music see it.
//
//   02h        timer 1 preset (counts up every 80 us, overflows at 256)
//   03h        timer 2 preset (counts up every 320 us)
//   04h        b7 IRQ reset | b6 mask T1 | b5 mask T2 | b1 start T2 | b0 start T1
//   20h + op   b7 AM | b6 vibrato | b5 sustained | b4 KSR | b3-0 frequency multiple
//   40h + op   b7-6 key-scale level | b5-0 total level (attenuation, 0.75 dB steps)
//   60h + op   b7-4 attack rate | b3-0 decay rate
//   80h + op   b7-4 sustain level | b3-0 release rate
//   A0h + ch   F-number, low 8 bits
//   B0h + ch   b5 key on | b4-2 block | b1-0 F-number, high 2 bits
//   BDh        b7 AM depth | b6 vibrato depth | b5 rhythm mode | b4-0 drum keys
//   C0h + ch   b3-1 feedback | b0 connection (1: both operators heard)
//   E0h + op   b1-0 waveform
//
// The 18 operators sit at offsets 00h-15h in groups of eight of which the first six are used.
// Channel c's modulator is in group c / 3 at place c % 3; its carrier is three places on.
#include <array>
#include <cstdint>

namespace pc::opl {

constexpr uint8_t kRegTimer1 = 0x02;
constexpr uint8_t kRegTimer2 = 0x03;
constexpr uint8_t kRegTimerControl = 0x04;
constexpr uint8_t kRegTotalLevel = 0x40;
constexpr uint8_t kRegSustainRelease = 0x80;
constexpr uint8_t kRegKeyBlock = 0xB0;
constexpr uint8_t kRegRhythm = 0xBD;
constexpr uint8_t kRegConnection = 0xC0;
constexpr uint8_t kLastRegister = 0xF5;

// Timer control (04h) bits.
constexpr uint8_t kControlIrqReset = 0x80;
constexpr uint8_t kControlMaskT1 = 0x40;
constexpr uint8_t kControlMaskT2 = 0x20;
constexpr uint8_t kControlStartT2 = 0x02;
constexpr uint8_t kControlStartT1 = 0x01;

// Fields.
constexpr uint8_t kKeyScaleBits = 0xC0;     // 40h
constexpr uint8_t kTotalLevelBits = 0x3F;   // 40h
constexpr uint8_t kReleaseRateBits = 0x0F;  // 80h
constexpr uint8_t kKeyOnBit = 0x20;         // B0h
constexpr uint8_t kRhythmModeBit = 0x20;    // BDh
constexpr uint8_t kDrumKeyBits = 0x1F;      // BDh
constexpr uint8_t kAdditiveBit = 0x01;      // C0h

constexpr int kChannels = 9;
constexpr int kOperatorOffsets = 0x16;
constexpr int kOperatorsPerGroup = 8;
constexpr int kCarrierDistance = 3;

// True when offset op (from a per-operator register base) names an operator.
constexpr bool IsOperator(int op) {
  return op >= 0 && op < kOperatorOffsets && op % kOperatorsPerGroup < 2 * kCarrierDistance;
}
constexpr int ChannelOfOperator(int op) {
  return kCarrierDistance * (op / kOperatorsPerGroup) + op % kOperatorsPerGroup % kCarrierDistance;
}
constexpr bool IsCarrier(int op) {
  return op % kOperatorsPerGroup >= kCarrierDistance;
}
constexpr int ModulatorOf(int channel) {
  return kOperatorsPerGroup * (channel / kCarrierDistance) + channel % kCarrierDistance;
}
constexpr int CarrierOf(int channel) {
  return ModulatorOf(channel) + kCarrierDistance;
}

// In rhythm mode channels 7 and 8 play two drums each, one per operator, both heard.
constexpr int kFirstRhythmChannel = 6;
constexpr bool IsSingleOperatorDrum(int channel) {
  return channel == 7 || channel == 8;
}

constexpr bool OperatorMapIsConsistent() {
  int operators = 0;
  for (int op = 0; op < kOperatorOffsets; ++op) {
    if (!IsOperator(op)) continue;
    ++operators;
    const int channel = ChannelOfOperator(op);
    if (channel >= kChannels) return false;
    if ((IsCarrier(op) ? CarrierOf(channel) : ModulatorOf(channel)) != op) return false;
  }
  return operators == 2 * kChannels;
}
static_assert(OperatorMapIsConsistent());

}  // namespace pc::opl
