#pragma once
// The PC speaker: PIT channel 2 (ports 42h, 43h) gated through port 61h bits 0-1.
#include <cstdint>

#include "pc/pit.h"

namespace pc {

constexpr uint16_t kSpeakerGatePort = 0x61;
constexpr uint8_t kSpeakerGateBits = 0x03;  // bit 0 timer gate, bit 1 speaker data

class Speaker {
 public:
  // The speaker's ports, as the bus decodes them (program's thread). A write returns true when the
  // audible tone changed (on, off, or a new pitch).
  bool WriteControl(uint8_t value);   // 43h
  bool WriteChannel2(uint8_t value);  // 42h: low byte, then high byte
  bool WriteGate(uint8_t value);      // 61h
  uint8_t Gate() const { return gate_; }

  bool Sounding() const { return (gate_ & kSpeakerGateBits) == kSpeakerGateBits && divisor_ != 0; }
  uint32_t Divisor() const { return divisor_ == 0 ? 65536u : divisor_; }
  // The pitch of the square wave to the nearest Hz, 0 when silent.
  uint32_t ToneHz() const {
    return Sounding() ? uint32_t((kPitHz + Divisor() / 2) / Divisor()) : 0;
  }

 private:
  uint8_t gate_ = 0;
  uint16_t divisor_ = 0;
  uint16_t latch_ = 0;
  bool expectHighByte_ = false;
  PitControlWord control_;
};

}  // namespace pc
