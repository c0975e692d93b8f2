#pragma once
// enlist's music: an HSC-Tracker module of 4 patterns (five order entries, then the loop),
// built from enlist/music/enlist.score. The main body hands the bytes to MusicStart.
#include <array>
#include <cstdint>

namespace enlist {

extern const std::array<uint8_t, 6195> MusicModule;

}  // namespace enlist
