#include "tessera/art_viewer.h"

#include <algorithm>
#include <cstring>

#include "pc/control_chars.h"
#include "pc/dos/dos.h"
#include "pc/runtime/files.h"
#include "tessera/art_pieces.h"

namespace tessera {
namespace {

constexpr uint8_t kKeyEnter = control::kCarriageReturn;
constexpr uint8_t kKeyEsc = control::kEscape;
constexpr uint8_t kKeySpace = 32;

constexpr int kArrowImpulse = 3;
constexpr int kPageImpulse = 16;
constexpr int kNearEndImpulse = 6;  // PgUp and PgDn near the end they move towards
constexpr int32_t kPgUpFarFromTop = 10 * kScanLinesPerRow;
constexpr int kPgDnFarFromBottomRows = 30;  // 25 rows of screen and 5 more
constexpr uint8_t kFrictionFrames = 3;
constexpr uint16_t kPageFullRows = pc::kTextMemoryBytes / pc::kBytesPerRow;  // 409

// One CRTC register in one word write to 3D4h: the index low, the value high.
constexpr uint16_t CrtcWord(uint8_t index, uint8_t value) {
  return uint16_t(index | value << 8);
}

bool InRetrace(pc::Machine& machine) {
  return (machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) != 0;
}

// ---------------------------------------------------------------------------------------------
// Scrolling

// The scroller's state for one picture; ScanCode is the second byte of an extended key.
struct ScrollState {
  int32_t ScrollLimit = 0;
  int32_t ScrollY = 0;
  int8_t Velocity = 0;
  uint8_t FrameCount = 0;
  uint8_t LastKey = 0;
  uint8_t ScanCode = 0;
};

// Impulses that would carry Velocity past either end of its 8 bits stop at that end.
int8_t Impulse(int8_t velocity, int change) {
  return int8_t(std::clamp(int(velocity) + change, kVelocityMin, kVelocityMax));
}

// Halved and turned round, the division truncating toward 0.
int8_t Bounce(int8_t velocity) {
  return int8_t(-(velocity / 2));
}

// Down to the bottom and back up, one row per frame, until a key is waiting; the key stays
// in the buffer and the place reached becomes ScrollY. True when a key is waiting at the end.
bool AutomaticPass(Tessera& tessera, ScrollState& s, uint16_t deepestRow) {
  units::Console& console = tessera.console;
  const int32_t last = int32_t(deepestRow) - kScreenRows;
  s.Velocity = 0;
  s.ScrollY = 0;
  for (int32_t i = 0; i <= last; ++i) {
    if (console.KeyWaiting()) {
      s.ScrollY = i * kScanLinesPerRow;
      return true;  // position i has not been shown yet
    }
    SetScroll(tessera.machine, uint16_t(i * kScanLinesPerRow));
  }
  for (int32_t i = last; i >= 0; --i) {
    if (!console.KeyWaiting()) SetScroll(tessera.machine, uint16_t(i * kScanLinesPerRow));
    if (console.KeyWaiting()) {
      s.ScrollY = i * kScanLinesPerRow;
      return true;
    }
  }
  return false;
}

void ApplyKey(ScrollState& s) {
  if (s.LastKey == kKeyEnter || s.LastKey == kKeySpace) {
    s.Velocity = 0;
    return;
  }
  switch (s.ScanCode) {
    case pc::kScanHome:
      s.Velocity = 0;
      s.ScrollY = 0;
      break;
    case pc::kScanEnd:
      s.Velocity = 0;
      s.ScrollY = s.ScrollLimit;
      break;
    case pc::kScanUp:
      s.Velocity = Impulse(s.Velocity, -kArrowImpulse);
      break;
    case pc::kScanPgUp:
      s.Velocity =
          Impulse(s.Velocity, s.ScrollY > kPgUpFarFromTop ? -kPageImpulse : -kNearEndImpulse);
      break;
    case pc::kScanDown:
      s.Velocity = Impulse(s.Velocity, kArrowImpulse);
      break;
    case pc::kScanPgDn: {
      // Signed: below 30 rows the threshold is negative and PgDn always adds 6.
      const int32_t farFromBottom =
          s.ScrollLimit - (kPgDnFarFromBottomRows - kScreenRows) * kScanLinesPerRow;
      s.Velocity = Impulse(s.Velocity, s.ScrollY < farFromBottom ? kPageImpulse : kNearEndImpulse);
      break;
    }
    default:
      break;
  }
}

// One frame under the keys: show, read, move, slow down, bounce.
void ScrollFrame(Tessera& tessera, ScrollState& s) {
  units::Console& console = tessera.console;
  SetScroll(tessera.machine, uint16_t(s.ScrollY));
  s.ScanCode = 0;
  if (console.KeyWaiting()) {
    s.LastKey = console.NextKey();
    if (s.LastKey == 0) s.ScanCode = console.NextKey();
  }
  ApplyKey(s);
  s.ScrollY += s.Velocity;
  if (++s.FrameCount == kFrictionFrames) {
    s.FrameCount = 0;
    if (s.Velocity > 0) {
      --s.Velocity;
    } else if (s.Velocity < 0) {
      ++s.Velocity;
    }
  }
  if (s.ScrollY > s.ScrollLimit) {
    s.ScrollY = s.ScrollLimit;
    s.Velocity = Bounce(s.Velocity);
  }
  if (s.ScrollY < 0) {
    s.ScrollY = 0;
    s.Velocity = Bounce(s.Velocity);
  }
}

}  // namespace

void ClearPage(pc::Machine& machine) {
  std::memset(machine.Bus().Video().Memory(), 0, pc::kTextMemoryBytes);
}

void SetScroll(pc::Machine& machine, uint16_t p) {
  const uint16_t start = uint16_t(p / kScanLinesPerRow * pc::kColumns);
  machine.Bus().Out16(pc::kCrtcIndexPort, CrtcWord(pc::kCrtcStartHigh, uint8_t(start >> 8)));
  machine.Bus().Out16(pc::kCrtcIndexPort, CrtcWord(pc::kCrtcStartLow, uint8_t(start)));
  // The start address is latched as the retrace begins, the row scan at the next frame's top.
  while (!InRetrace(machine)) {
  }
  machine.Bus().Out16(pc::kCrtcIndexPort,
                      CrtcWord(pc::kCrtcPresetRowScan, uint8_t(p % kScanLinesPerRow)));
  while (InRetrace(machine)) {
  }
}

void LoadArt(Tessera& tessera) {
  pc::TextFile file(tessera.machine.DosServices());
  // A file that cannot be opened (or a directory or a device) loads nothing.
  const bool opened = file.OpenRead(tessera.SelectedFile) == pc::kDosOk;
  StartArt(tessera.console, tessera.ansi);
  if (!opened) return;
  // Nothing left in the buffer is the end of the file, or a read error, which ends loading as
  // if the file ended there.
  FeedArt(file, tessera.ansi, kRowLimit);
  file.Close();
}

void ScrollArt(Tessera& tessera) {
  units::Console& console = tessera.console;
  // Rows below the page hold nothing (the interpreter drops their cells), so a picture that
  // ran past it scrolls to the page's last full row and no further.
  const uint16_t deepestRow = std::min<uint16_t>(tessera.ansi.DeepestRow, kPageFullRows);
  ScrollState s;
  const bool keyWaiting =
      deepestRow > kScreenRows ? AutomaticPass(tessera, s, deepestRow) : console.KeyWaiting();
  // Only the first byte of a key that stopped the pass is read here.
  s.LastKey = keyWaiting ? console.NextKey() : 0;
  if (deepestRow <= kScreenRows) {
    while (console.NextKey() != kKeyEsc) {
    }
  } else {
    s.ScrollLimit = (int32_t(deepestRow) - kScreenRows) * kScanLinesPerRow;
    s.FrameCount = 0;
    do {
      ScrollFrame(tessera, s);
    } while (s.LastKey != kKeyEsc);
  }
  // One leftover byte is dropped.
  if (console.KeyWaiting()) console.NextKey();
  SetScroll(tessera.machine, 0);
}

void ViewArt(Tessera& tessera) {
  LoadArt(tessera);
  ScrollArt(tessera);
}

}  // namespace tessera
