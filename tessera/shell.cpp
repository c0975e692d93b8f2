#include "tessera/shell.h"

#include "pc/dos/dos.h"
#include "pc/runtime/program_end.h"
#include "tessera/art_viewer.h"
#include "tessera/catalogue.h"

namespace tessera {
namespace {

constexpr uint8_t kCursorStartLine = 7;
constexpr uint8_t kCursorEndLine = 8;
constexpr char kFirstProbedDrive = 'C';  // A: and B: are never probed
constexpr char kLastDriveLetter = 'Z';

std::string Cut(std::string text, std::size_t maximum) {
  if (text.size() > maximum) text.resize(maximum);
  return text;
}

// The unbroken run of drives from C: that answer; "B" when C: does not.
void ProbeDrives(Tessera& tessera) {
  tessera.LastDrive = kFirstProbedDrive;
  while (tessera.LastDrive <= kLastDriveLetter && DriveExists(tessera, tessera.LastDrive)) {
    ++tessera.LastDrive;
  }
  --tessera.LastDrive;
}

// Normal and read-only files match; directories, hidden and system files do not.
bool MatchesExactlyOneFile(pc::Dos& dos, const std::string& argument, std::string& foundName) {
  pc::SearchRec rec;
  if (dos.FindFirst(argument, pc::kAttrReadOnly, rec) != pc::kDosOk) return false;
  foundName = rec.name;
  return dos.FindNext(rec) == pc::kDosNoMoreFiles;
}

[[noreturn]] void ShowSingleFile(Tessera& tessera, std::string name) {
  // The whole name: a path longer than 14 characters is not cut, or it would name another file.
  tessera.SelectedFile = std::move(name);
  ViewArt(tessera);  // the page was cleared at start-up
  RestoreScreen(tessera);
  tessera.music.MusicStop();
  pc::ProgramEnd::Of(tessera.machine).Halt(0);
}

// Anything else on the command line is a directory and a name mask for the browser.
void TakeDirectoryAndMask(Tessera& tessera, const std::string& argument) {
  std::string directory;
  std::string name;
  std::string extension;
  pc::SplitPath(argument, directory, name, extension);
  if (name.empty()) name = "*";
  if (extension.empty()) extension = ".*";
  tessera.FileMask = Cut(name + extension, kFileMaskMax);
  if (directory.empty()) return;  // nothing to change, and no failure
  // Not reported: the first catalogue scan falls back to the start directory.
  if (tessera.machine.DosServices().ChangeDirectory(directory) != pc::kDosOk) {
    tessera.DirChangeFailed = true;
  }
}

}  // namespace

std::string SingleFileName(std::string_view argument, std::string_view foundName) {
  // Wildcards: the viewer opens the file that was found, in the argument's directory.
  if (argument.find_first_of("*?") == std::string_view::npos) return std::string(argument);
  const std::size_t directoryEnd = argument.find_last_of("\\:");
  const std::string_view directory = directoryEnd == std::string_view::npos
                                         ? std::string_view()
                                         : argument.substr(0, directoryEnd + 1);
  return std::string(directory) + std::string(foundName);
}

void StartUp(Tessera& tessera) {
  pc::Machine& machine = tessera.machine;
  pc::Dos& dos = machine.DosServices();
  tessera.StartDirectory = Cut(dos.CurrentDirectory(0), kStartDirectoryMax);
  ClearPage(machine);
  tessera.FileMask = kAllFiles;
  tessera.SavedVideoMode = machine.BiosServices().VideoMode();
  // Only the start line matters; the end line is left as it was.
  machine.BiosServices().SetCursorShape(pc::kNoCursorStartLine,
                                        uint8_t(machine.BiosServices().CursorShape()));
  ProbeDrives(tessera);
  tessera.WindowTop = 0;
  tessera.CursorIndex = 0;
  if (dos.ParamCount() == 0) return;
  const std::string argument = Cut(dos.ParamStr(1), kArgumentMax);  // further ones are ignored
  std::string foundName;
  if (MatchesExactlyOneFile(dos, argument, foundName)) {
    ShowSingleFile(tessera, SingleFileName(argument, foundName));
  }
  TakeDirectoryAndMask(tessera, argument);
}

void RestoreScreen(Tessera& tessera) {
  pc::Machine& machine = tessera.machine;
  // The mode set brings back the adapter's own font too.
  machine.BiosServices().SetVideoMode(tessera.SavedVideoMode);
  machine.DosServices().ChangeDirectory(tessera.StartDirectory);  // a failure is ignored
  machine.BiosServices().SetCursorShape(kCursorStartLine, kCursorEndLine);
}

}  // namespace tessera
