#pragma once
// The AdLib card: a YM3812 (OPL2) behind port 388h (register index, status on read) and 389h
// (data). The chip is emulated by the Nuked OPL3 core of AdPlug, which runs in OPL2 mode as long
// as nothing sets the OPL3 NEW bit (register 105h, not reachable through these two ports). The
// core comes from the FM library, found when the card is first written or heard: a run that
// never sounds never loads it, and without it the card keeps its registers and is silent.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/fm_library.h"
#include "pc/timing.h"

namespace pc {

// The chip's own sample rate: the card's 14.31818 MHz crystal divided by 288.
constexpr int kOplHz = 49716;

// The two timers of the OPL2 and the status byte they show at port 388h.
//
//   register 02h  timer 1 preset (counts up every 80 us, overflows at 256)
//   register 03h  timer 2 preset (counts up every 320 us)
//   register 04h  b7 IRQ reset | b6 mask T1 | b5 mask T2 | b1 start T2 | b0 start T1
//   status        b7 IRQ | b6 T1 overflow | b5 T2 overflow | b2-b1 set on an OPL2
class OplTimers {
 public:
  void Write(uint8_t reg, uint8_t value, Dots when);
  uint8_t Status(Dots when);

 private:
  struct Timer {
    uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    bool overflowed = false;
    Dots startedAt = 0;
  };
  void CatchUp(Timer& timer, Dots period, Dots when) const;

  Timer timer1_;
  Timer timer2_;
};

// The chip with its index latch. Used on one thread only: the one that renders.
class AdLibCard {
 public:
  AdLibCard();
  ~AdLibCard();
  AdLibCard(const AdLibCard&) = delete;
  AdLibCard& operator=(const AdLibCard&) = delete;

  void WritePort(uint16_t port, uint8_t value);
  void WriteRegister(uint8_t reg, uint8_t value);
  uint8_t Index() const { return index_; }
  // The register file as last written, for tests and traces.
  uint8_t Register(uint8_t reg) const { return registers_[reg]; }

  // Renders `frames` mono samples at kOplHz.
  void Render(int16_t* out, int frames);
  void Reset();

 private:
  FmChip* Chip();

  std::unique_ptr<FmChip> chip_;
  bool chipSought_ = false;
  std::vector<int16_t> stereo_;
  std::array<uint8_t, 256> registers_{};
  uint8_t index_ = 0;
};

}  // namespace pc
