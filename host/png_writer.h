#pragma once
#include <cstdint>
#include <string>

namespace host {

// Writes 8-bit RGB pixels as a PNG; false (with errno-style reason in `error`) on failure.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string& error);

}  // namespace host
