#include "enlist/enlist.h"

#include <algorithm>

#include "enlist/application_file.h"
#include "enlist/fades.h"
#include "enlist/form.h"
#include "enlist/images.h"
#include "enlist/music_module.h"
#include "units/screen_setup.h"

namespace enlist {
namespace {

constexpr uint8_t kPlainColour = 7;   // light grey
constexpr uint8_t kStatusColour = 3;  // cyan
constexpr uint8_t kPromptRow = 24;    // where the command prompt goes on after the run

template <size_t N>
void CopyToPage(pc::Machine& machine, const std::array<uint8_t, N>& image) {
  static_assert(N <= size_t(pc::kTextMemoryBytes));
  std::copy(image.begin(), image.end(), machine.Bus().Video().Memory());
}

}  // namespace

Enlist::Enlist(pc::Machine& m) : machine(m), console(m), music(m, console) {}

void Enlist::Run() {
  ShowTitleScreen();
  ShowForm();
  ReadAnswers(console, Answers);
  WriteApplication();
  ShowExitBanner();
}

void Enlist::ShowTitleScreen() {
  FadeOut(machine);  // from whatever the prompt showed, through FadePalette, to black
  music.MusicStart(MusicModule.data(), MusicModule.size());
  units::LoadScreenFont(machine);
  console.ClearScreen();
  CopyToPage(machine, TitleScreenImage);
  FadeIn(machine);
  // The key stays in the buffer: it is the first keystroke of the alias.
  while (!console.KeyWaiting()) {
  }
}

void Enlist::ShowForm() {
  FadeOut(machine);
  console.ClearScreen();
  CopyToPage(machine, FormHeaderImage);
  DrawForm(console);
  console.GotoCell(FormFields[0].InputColumn, FormFields[0].InputRow);
  FadeIn(machine);
}

void Enlist::WriteApplication() {
  FadeOut(machine);
  console.SetForeground(kPlainColour);
  console.ClearScreen();
  console.SetForeground(kStatusColour);
  console.ConsoleWrite("creating wug.app...");
  FadeIn(machine);
  WriteApplicationFile(machine.DosServices(), console, Answers);
  console.ConsoleWriteLine(" done!");
}

void Enlist::ShowExitBanner() {
  FadeOut(machine);
  music.MusicFade();  // fades by itself while the rest runs; nothing waits for it
  console.SetForeground(kPlainColour);
  console.ClearScreen();
  console.SetForeground(kStatusColour);
  units::SetTextMode(machine);
  console.ConsoleWriteLine(ExitBanner());
  console.GotoCell(1, kPromptRow);
  FadeIn(machine);  // FadePalette stays loaded after the program
  music.MusicStop();
}

std::string ExitBanner() {
  std::string banner = "enlist ";
  banner += EnlistVersion;
  banner += " by wug - call ";
  banner += HeadquartersBoardName;
  banner += " (wug whq) at ";
  banner += HeadquartersBoardPhone;
  return banner;
}

void EnlistMain(pc::Machine& machine) {
  Enlist run(machine);
  run.Run();
}

}  // namespace enlist
