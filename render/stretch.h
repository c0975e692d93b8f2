#pragma once
// Pictures enlarged: every dot as a square of whole pixels (--scale), and lines repeated so
// that the picture shows the 4:3 of a period monitor (--aspect), as the window's --aspect does.
#include "host/common/png_writer.h"

namespace host {

struct Stretch {
  int scale = 1;
  bool aspect = false;
  int dots = 9;  // the monitor's 4:3 makes 400 lines as tall as 80 cells of these are wide

  bool Unstretched() const { return scale == 1 && !aspect; }
  int Width(int width) const { return width * scale; }
  int Height(int height) const;
  // Draws output lines from `draw`, which gives source lines of `width` pixels, `bytes` each.
  LineDrawer Wrap(LineDrawer draw, int width, int height, int bytes) const;
};

}  // namespace host
