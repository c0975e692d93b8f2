/*
 * Sets the speaker's pitch by port writes.
 */
#include "pc/pit.h"

#include "pc/bus.h"

namespace pc {

void ProgramSpeakerTone(DeviceBus& bus, uint16_t divisor) {
  bus.Out8(kPitControlPort, kSpeakerToneControl.raw);
  // Divisor 1193 (04A9h) sends A9h, then 04h.
  bus.Out8(kPitChannel2Port, uint8_t(divisor));
  bus.Out8(kPitChannel2Port, uint8_t(divisor >> 8));
}

}  // namespace pc
