#pragma once
// The browser's background: a full 80 x 25 page in text memory layout, compiled at build time
// from tessera/screens/browser.ans by tools/imagec.
#include <array>
#include <cstdint>

namespace tessera {

constexpr int kBrowserImageBytes = 4000;

extern const std::array<uint8_t, kBrowserImageBytes> BrowserImage;

}  // namespace tessera
