// tessera: the ANSI art viewer, on the virtual PC.
#include "host/launcher.h"
#include "tessera/tessera.h"

// Describes the viewer in one ProgramInfo, TesseraMain included, then leaves the command line and
// the exit status to the launcher.
int main(int argc, char** argv) {
  const host::ProgramInfo program{"tessera", "2.0",
                                  "Shows ANSI art: the file named, or a browser over a "
                                  "directory and a name mask (default: the current one, *.*).",
                                  "TESSERA.EXE", tessera::TesseraMain,
                                  "browsing with it as a mask"};
  // program is a local of main, valid only until this call returns.
  return host::RunLauncher(argc, argv, program);
}
