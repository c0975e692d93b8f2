#include "tessera/tessera.h"

#include <memory>

#include "tessera/art_viewer.h"
#include "tessera/browser.h"
#include "tessera/catalogue.h"
#include "tessera/exit_title.h"
#include "tessera/music_module.h"
#include "tessera/shell.h"
#include "units/screen_setup.h"

namespace tessera {
namespace {

constexpr uint8_t kExitForeground = 15;  // white on black for what follows the program
constexpr uint8_t kExitBackground = 0;
constexpr std::string_view kQuit = "*";

}  // namespace

// The units start in this order: the console, the ANSI interpreter, the screen set-up unit
// and the music-data unit (neither of which has anything to do), and the music wrapper.
Tessera::Tessera(pc::Machine& m) : machine(m), console(m), ansi(console), music(m, console) {}

void TesseraMain(pc::Machine& machine) {
  // The run's state with its catalogue lives on the heap, not on the program thread's stack.
  auto run = std::make_unique<Tessera>(machine);
  Tessera& tessera = *run;
  units::LoadScreenFont(machine);
  tessera.music.MusicStart(MusicModule.data(), MusicModule.size());
  StartUp(tessera);  // a single file named on the command line ends the program in there
  ScanDirectory(tessera);
  do {
    Browse(tessera);
    if (tessera.SelectedFile != kQuit) {
      ClearPage(machine);
      ViewArt(tessera);
    }
  } while (tessera.SelectedFile != kQuit);
  RestoreScreen(tessera);
  tessera.console.SetForeground(kExitForeground);
  tessera.console.SetBackground(kExitBackground);
  tessera.music.MusicFade();
  units::SetTextMode(machine);
  ExitTitle(tessera);
}

}  // namespace tessera
