#pragma once
// Emulated time of the virtual PC, counted in periods of the VGA's 28.322 MHz dot clock.
#include <cstdint>

namespace pc {

using Dots = int64_t;

constexpr int64_t kDotClockHz = 28'322'000;
constexpr int kDotsPerCharacter = 9;
constexpr int kDotsPerLine = 900;    // 100 character clocks
constexpr int kLinesPerFrame = 449;  // vertical total of mode 3
constexpr int kVisibleLines = 400;
constexpr int kRetraceStartLine = 412;  // vertical sync is active on lines 412-413
constexpr int kRetraceEndLine = 414;
constexpr Dots kDotsPerFrame = Dots{kDotsPerLine} * kLinesPerFrame;
constexpr Dots kRetraceStartDots = Dots{kRetraceStartLine} * kDotsPerLine;
constexpr Dots kRetraceEndDots = Dots{kRetraceEndLine} * kDotsPerLine;
constexpr double kFrameHz = double(kDotClockHz) / double(kDotsPerFrame);  // 70.087 Hz

// An ISA bus cycle to a port costs about one microsecond.
constexpr Dots kPortAccessDots = 28;

constexpr Dots MillisecondsToDots(int64_t ms) {
  return ms * kDotClockHz / 1000;
}
constexpr Dots MicrosecondsToDots(int64_t us) {
  return us * kDotClockHz / 1'000'000;
}
constexpr double DotsToSeconds(Dots d) {
  return double(d) / double(kDotClockHz);
}

}  // namespace pc
