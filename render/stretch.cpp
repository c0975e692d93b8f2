#include "render/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/video.h"

namespace host {
namespace {

// The stretch as a fraction: 80 cells' width at 3/4 over the 400 lines of a screen.
int Numerator(int dots) {
  return pc::kColumns * dots * 3;
}
int Denominator() {
  return pc::kRows * pc::kCellHeight * 4;
}

}  // namespace

int Stretch::Height(int height) const {
  const long long scaled = (long long)height * scale;
  if (!aspect) return int(scaled);
  return int((scaled * Numerator(dots) + Denominator() / 2) / Denominator());
}

LineDrawer Stretch::Wrap(LineDrawer draw, int width, int height, int bytes) const {
  if (Unstretched()) return draw;
  const Stretch stretch = *this;
  return [draw = std::move(draw), stretch, width, height, bytes](int y, uint8_t* out) {
    long long line = y;
    if (stretch.aspect) line = line * Denominator() / Numerator(stretch.dots);
    const int source = std::min(int(line / stretch.scale), height - 1);
    if (stretch.scale == 1) return draw(source, out);
    // Bands run on several threads: each keeps its own source line.
    thread_local std::vector<uint8_t> pixels;
    pixels.resize(std::size_t(width) * std::size_t(bytes) + 8);
    if (!draw(source, pixels.data())) return false;
    uint8_t* at = out;
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = pixels.data() + std::size_t(x) * std::size_t(bytes);
      for (int i = 0; i < stretch.scale; ++i, at += bytes)
        std::memcpy(at, pixel, std::size_t(bytes));
    }
    return true;
  };
}

}  // namespace host
