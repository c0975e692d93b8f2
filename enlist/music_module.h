#pragma once
// enlist's music: an HSC-Tracker module of 4 patterns (five order entries, then the loop),
// built from enlist/music/enlist.score. The main body hands the bytes to MusicStart.
#include <array>
#include <cstdint>
#include <span>

namespace enlist {

// The module's bytes; their number is the module's, as the score makes it.
extern const std::span<const uint8_t> MusicModule;

}  // namespace enlist
