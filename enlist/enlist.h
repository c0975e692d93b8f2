#pragma once
// One run of enlist: the units it links, in their start order, and the answers of the one
// application it takes. A run is created fresh on a machine; nothing survives it.
#include <string>
#include <string_view>

#include "enlist/answers.h"
#include "pc/machine.h"
#include "units/console.h"
#include "units/music.h"

namespace enlist {

inline constexpr std::string_view EnlistVersion = "2.0";

struct Enlist {
  explicit Enlist(pc::Machine& m);

  // Title screen, entry form, file, exit banner.
  void Run();

  pc::Machine& machine;
  // The units, in their start order: console, screen set-up (no start step), music.
  units::Console console;
  units::MusicPlayer music;

  ApplicationAnswers Answers;

 private:
  void ShowTitleScreen();
  void ShowForm();
  void WriteApplication();
  void ShowExitBanner();
};

// The exit banner: the program, its authors and the headquarters board with its number.
std::string ExitBanner();

// The program's body, run by the launcher on a fresh machine.
void EnlistMain(pc::Machine& machine);

}  // namespace enlist
