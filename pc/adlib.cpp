#include "pc/adlib.h"

#include <algorithm>

#include "pc/bus.h"
#include "pc/opl_registers.h"

// Choice of emulator. AdPlug carries three OPL2 cores; bench/sound_bench.cpp measures them.
// - CNemuopl (Nuked OPL3, cycle-exact from a die shot): about 2% of one core at 49716 Hz,
//   whatever the music, because it always computes all 36 operators. Its key-scale levels follow
//   the datasheet and it keeps all its state in the object, so two machines can play at once.
// - CEmuopl (MAME's fmopl): about ten times cheaper, but it swaps the 1.5 and 3 dB/octave KSL
//   codes, starts as a dual OPL2 (6 dB quieter unless re-typed), clips on dense music and keeps
//   its tables in globals shared by every instance.
// - CKemuopl (Ken Silverman's): as cheap as fmopl, but not exact in envelope timing.
// The sound path costs well under the 3% budget with Nuked, so fidelity decides.

namespace pc {
namespace {

using namespace opl;

constexpr uint8_t kStatusIrq = 0x80;
constexpr uint8_t kStatusT1 = 0x40;
constexpr uint8_t kStatusT2 = 0x20;
// An OPL2 reads back 06h in the low bits (an OPL3 reads 00h there).
constexpr uint8_t kStatusOpl2Id = 0x06;

constexpr Dots kTimer1PeriodDots = MicrosecondsToDots(80);
constexpr Dots kTimer2PeriodDots = MicrosecondsToDots(320);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers

void OplTimers::CatchUp(Timer& timer, Dots period, Dots when) const {
  if (!timer.running || timer.masked || timer.overflowed) return;
  if (when - timer.startedAt >= Dots{256 - timer.preset} * period) timer.overflowed = true;
}

void OplTimers::Write(uint8_t reg, uint8_t value, Dots when) {
  CatchUp(timer1_, kTimer1PeriodDots, when);
  CatchUp(timer2_, kTimer2PeriodDots, when);
  switch (reg) {
    case kRegTimer1:
      timer1_.preset = value;
      break;
    case kRegTimer2:
      timer2_.preset = value;
      break;
    case kRegTimerControl:
      // With the reset bit set the chip ignores the other bits of the write.
      if ((value & kControlIrqReset) != 0) {
        timer1_.overflowed = timer2_.overflowed = false;
        break;
      }
      timer1_.masked = (value & kControlMaskT1) != 0;
      timer2_.masked = (value & kControlMaskT2) != 0;
      for (auto [timer, startBit] :
           {std::pair{&timer1_, kControlStartT1}, std::pair{&timer2_, kControlStartT2}}) {
        const bool start = (value & startBit) != 0;
        if (start && !timer->running) timer->startedAt = when;
        timer->running = start;
      }
      break;
    default:
      break;
  }
}

uint8_t OplTimers::Status(Dots when) {
  CatchUp(timer1_, kTimer1PeriodDots, when);
  CatchUp(timer2_, kTimer2PeriodDots, when);
  uint8_t status = kStatusOpl2Id;
  if (timer1_.overflowed) status |= kStatusT1;
  if (timer2_.overflowed) status |= kStatusT2;
  if ((status & (kStatusT1 | kStatusT2)) != 0) status |= kStatusIrq;
  return status;
}

// ---------------------------------------------------------------------------------------------
// Card

AdLibCard::AdLibCard() = default;

AdLibCard::~AdLibCard() = default;

void AdLibCard::WritePort(uint16_t port, uint8_t value) {
  if (port == kAdLibIndexPort) {
    index_ = value;
  } else if (port == kAdLibDataPort) {
    WriteRegister(index_, value);
  }
}

void AdLibCard::WriteRegister(uint8_t reg, uint8_t value) {
  registers_[reg] = value;
  if (FmChip* chip = Chip()) chip->Write(reg, value);
}

// A chip made late is the same as one made with the card: it only moves when written or heard.
FmChip* AdLibCard::Chip() {
  if (!chipSought_) {
    chipSought_ = true;
    if (const FmLibrary* library = FindFmLibrary()) chip_ = library->makeChip(kOplHz);
  }
  return chip_.get();
}

void AdLibCard::Render(int16_t* out, int frames) {
  FmChip* chip = Chip();
  if (chip == nullptr) {
    std::fill(out, out + frames, int16_t{0});
    return;
  }
  // Nuked gives interleaved stereo, the right side one chip sample behind the left; in OPL2 mode
  // both carry the same mix, so the left side is the card's mono output.
  if (stereo_.size() < size_t(frames) * 2) stereo_.resize(size_t(frames) * 2);
  chip->Update(stereo_.data(), frames);
  for (int i = 0; i < frames; ++i) out[i] = stereo_[size_t(i) * 2];
}

void AdLibCard::Reset() {
  if (chip_ != nullptr) chip_->Init();
  registers_.fill(0);
  index_ = 0;
}

}  // namespace pc
