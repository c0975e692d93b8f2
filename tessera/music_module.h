#pragma once
// tessera's music: an HSC-Tracker module of 13 patterns, built from tessera/music/tessera.score.
// Its unit has no start step of its own; the main body hands the bytes to MusicStart.
#include <array>
#include <cstdint>

namespace tessera {

extern const std::array<uint8_t, 16563> MusicModule;

}  // namespace tessera
