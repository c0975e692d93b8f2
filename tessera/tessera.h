#pragma once
// One run of tessera: the units it links and the shell's state that the catalogue, the
// browser and the viewer share. A run is created fresh, all of it zeroed, on a machine.
#include <array>
#include <cstdint>
#include <string>

#include "ansi/ansi.h"
#include "pc/machine.h"
#include "units/console.h"
#include "units/music.h"

namespace tessera {

enum Kind : uint8_t {
  KindDrive = 0,
  KindDirectory = 1,
  KindSauceFile = 2,
  KindFile = 3,
  KindEmpty = 4,
};

constexpr int kSauceBytes = 128;

// One row of the catalogue. Names are at most 12 characters, so they never allocate.
struct FileEntry {
  std::string Name;
  uint8_t Kind = KindEmpty;
  uint8_t Probed = 0;
  std::array<uint8_t, kSauceBytes> Sauce{};
};

constexpr int kCatalogueSlots = 256;

struct Tessera {
  explicit Tessera(pc::Machine& m);

  pc::Machine& machine;
  // The units, in their start order: console, ANSI interpreter, screen set-up, music.
  units::Console console;
  ansi::AnsiInterpreter ansi;
  units::MusicPlayer music;

  // The shell's state.
  std::string StartDirectory;  // at most 79 characters
  std::string FileMask;        // at most 14 characters
  uint8_t SavedVideoMode = 0;
  char LastDrive = 'B';
  std::string SelectedFile;  // "*" means quit
  int16_t CursorIndex = 0;
  int16_t WindowTop = 0;
  int16_t WindowBottom = 0;
  bool DirChangeFailed = false;

  // The catalogue.
  std::array<FileEntry, kCatalogueSlots> Catalogue{};
  uint8_t EntryCount = 0;
};

// The program's body, run by the launcher on a fresh machine.
void TesseraMain(pc::Machine& machine);

}  // namespace tessera
