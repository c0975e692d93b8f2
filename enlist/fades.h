#pragma once
// enlist's palette fades: the 16 text colours between black and FadePalette, written straight
// into the DAC and paced on the vertical retrace.
#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace enlist {

constexpr int kTextColours = 16;
constexpr int kFadeSteps = 22;     // step values 0-21
constexpr int kFullStrength = 21;  // every FadePalette level is a multiple of this

// The DAC register that the default attribute palette of mode 3 gives each text colour (low
// byte); the registers are not contiguous, so each one gets its own index write.
inline constexpr std::array<uint16_t, kTextColours> DacIndexMap = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                   56, 57, 58, 59, 60, 61, 62, 63};

// Red, green and blue of each text colour, in 6-bit DAC levels. The adapter's defaults except
// colour 9, which loses its green, and colour 10, which loses its red and blue.
inline constexpr std::array<int16_t, kTextColours* 3> FadePalette = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42,  // 0-3
    42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,  // 4-7
    21, 21, 21, 21, 0,  63, 0,  63, 0,  21, 63, 63,  // 8-11
    63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,  // 12-15
};

// One step: FadePalette scaled by step / 21 into the 16 registers, each followed by a wait
// for the vertical retrace.
void LoadFadeStep(pc::Machine& machine, int step);

// Steps 21 down to 0: from FadePalette at full strength (whatever the DAC held) to black.
void FadeOut(pc::Machine& machine);
// Steps 0 up to 21: from black to FadePalette exactly.
void FadeIn(pc::Machine& machine);

}  // namespace enlist
