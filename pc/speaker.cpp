#include "pc/speaker.h"

namespace pc {

bool Speaker::WritePort(uint16_t port, uint8_t value) {
  const uint32_t before = ToneHz();
  switch (port) {
    case kPitControlPort:
      // Only channel 2 reaches the speaker; B6h selects it, low byte then high byte, mode 3.
      if ((value >> 6) == 2) {
        mode_ = value;
        expectHighByte_ = false;
      }
      break;
    case kPitChannel2Port:
      if (!expectHighByte_) {
        latch_ = value;
        expectHighByte_ = true;
      } else {
        divisor_ = uint16_t(latch_ | (value << 8));
        expectHighByte_ = false;
      }
      break;
    case kSpeakerGatePort:
      gate_ = value;
      break;
    default:
      break;
  }
  return ToneHz() != before;
}

uint8_t Speaker::ReadPort(uint16_t port) const {
  return port == kSpeakerGatePort ? gate_ : 0xFF;
}

}  // namespace pc
