#pragma once
// tessera's music: an HSC-Tracker module of 13 patterns, built from tessera/music/tessera.score.
// Its unit has no start step of its own; the main body hands the bytes to MusicStart.
#include <array>
#include <cstdint>
#include <span>

namespace tessera {

// The module's bytes; their number is the module's, as the score makes it.
extern const std::span<const uint8_t> MusicModule;

}  // namespace tessera
