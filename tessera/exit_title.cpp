#include "tessera/exit_title.h"

#include "pc/runtime/program_end.h"

namespace tessera {
namespace {

constexpr int kSweepFrames = 15;
constexpr uint16_t kFrameMs = 100;
constexpr uint16_t kLastFrameMs = 150;

constexpr uint8_t kColourLit = 11;  // bright cyan: the character the sweep stands on
constexpr uint8_t kColourNear = 3;  // cyan: its neighbours
constexpr uint8_t kColourDark = 8;  // dark grey: the rest, and the whole text at the end

constexpr uint8_t kTitleRow = 4;
constexpr uint8_t kAfterTitleRow = 5;
constexpr uint8_t kPromptRow = 23;

uint8_t SweepColour(int character, int frame) {
  if (character == frame) return kColourLit;
  if (character == frame - 1 || character == frame + 1) return kColourNear;
  return kColourDark;
}

}  // namespace

void ExitTitle(Tessera& tessera) {
  units::Console& console = tessera.console;
  console.ConsoleWriteLine(kCreditLine);
  console.ConsoleWriteLine(kNoticeLine);
  for (int frame = 1; frame <= kSweepFrames; ++frame) {
    console.GotoCell(1, kTitleRow);
    for (int character = 1; character <= int(TitleText.size()); ++character) {
      console.SetForeground(SweepColour(character, frame));
      console.ConsoleWrite(uint8_t(TitleText[size_t(character - 1)]));
    }
    console.WaitMs(frame < kSweepFrames ? kFrameMs : kLastFrameMs);
  }
  console.GotoCell(1, kAfterTitleRow);
  tessera.music.MusicStop();
  // The command prompt comes back on this row.
  console.GotoCell(1, kPromptRow);
  pc::ProgramEnd::Of(tessera.machine).Halt(0);
}

}  // namespace tessera
