/*
 * Sets the text mode and loads the programs' font through the BIOS; the font must come second,
 * since a mode set restores the built-in one.
 */
#include "units/screen_setup.h"

#include "units/screen_font.h"

namespace units {
namespace {
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kBytesPerGlyph = 16;
constexpr uint16_t kLoadedGlyphs = 255;
}  // namespace

void SetTextMode(pc::Machine& machine) {
  machine.BiosServices().SetVideoMode(kTextMode);
}

void LoadScreenFont(pc::Machine& machine) {
  machine.BiosServices().LoadUserFont(ScreenFont.data(), kLoadedGlyphs, 0, kBytesPerGlyph, 0);
}

}  // namespace units
