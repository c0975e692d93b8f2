#include "pc/speaker.h"

namespace pc {

bool Speaker::WriteControl(uint8_t value) {
  // Only channel 2 reaches the speaker; its divisor comes as low byte then high byte, mode 3.
  if (PitControlWord{value}.Channel() == 2) {
    control_ = PitControlWord{value};
    expectHighByte_ = false;
  }
  return false;
}

bool Speaker::WriteChannel2(uint8_t value) {
  const uint32_t before = ToneHz();
  if (!expectHighByte_) {
    latch_ = value;
    expectHighByte_ = true;
  } else {
    divisor_ = uint16_t(latch_ | (value << 8));
    expectHighByte_ = false;
  }
  return ToneHz() != before;
}

bool Speaker::WriteGate(uint8_t value) {
  const uint32_t before = ToneHz();
  gate_ = value;
  return ToneHz() != before;
}

}  // namespace pc
