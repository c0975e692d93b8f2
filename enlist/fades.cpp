#include "enlist/fades.h"

namespace enlist {
namespace {

static_assert([] {
  for (int16_t level : FadePalette) {
    if (level < 0 || level > 63 || level % kFullStrength != 0) return false;
  }
  return true;
}());

// Input status 1 reads until the retrace bit is set. It does not first wait for the bit to
// clear, so every register that fits in one retrace pulse goes out within it.
void WaitForRetrace(pc::Machine& machine) {
  while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) == 0) {
  }
}

}  // namespace

void LoadFadeStep(pc::Machine& machine, int step) {
  for (int colour = 0; colour < kTextColours; ++colour) {
    machine.Bus().Out8(pc::kDacWriteIndexPort, uint8_t(DacIndexMap[colour] & 0xFF));
    for (int component = 0; component < 3; ++component) {
      const int level = FadePalette[colour * 3 + component] * step / kFullStrength;
      machine.Bus().Out8(pc::kDacDataPort, uint8_t(level));
    }
    WaitForRetrace(machine);
  }
}

void FadeOut(pc::Machine& machine) {
  for (int step = kFullStrength; step >= 0; --step) LoadFadeStep(machine, step);
}

void FadeIn(pc::Machine& machine) {
  for (int step = 0; step <= kFullStrength; ++step) LoadFadeStep(machine, step);
}

}  // namespace enlist
