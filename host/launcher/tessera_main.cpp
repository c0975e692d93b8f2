// tessera: the ANSI art viewer, on the virtual PC.
#include <string>
#include <vector>

#include "host/common/archive_module.h"
#include "host/common/fm_module.h"
#include "host/launcher/launcher.h"
#include "render/render.h"
#include "site/site.h"
#include "tessera/tessera.h"

// The first argument alone picks one of three ways to run, and its return value becomes the exit
// status.
int main(int argc, char** argv) {
  const host::ProgramInfo program{"tessera",
                                  "2.0",
                                  "Shows ANSI art: the file named, or a browser over a "
                                  "directory and a name mask (default: the current one, *.*).\n"
                                  "tessera --render --help tells how to draw whole pieces "
                                  "as pictures, tessera --site --help how to make a "
                                  "website of them.",
                                  "TESSERA.EXE",
                                  tessera::TesseraMain,
                                  "browsing with it as a mask"};
  // Both calls come before the mode is chosen, so each of the three ways starts with them done.
  host::UseArchiveModule();
  host::UseFmModule();
  // Rendering pictures is a host mode of its own: no program runs, no screen is opened.
  if (argc > 1 && std::string(argv[1]) == "--render") {
    // Skips the program name and the mode word; with nothing after the mode word the vector is
    // empty.
    return host::RunRender(program.name, std::vector<std::string>(argv + 2, argv + argc));
  }
  // Matched as the first argument only; in a later place the word goes to RunLauncher with the
  // rest.
  if (argc > 1 && std::string(argv[1]) == "--site") {
    return site::RunSite(program.name, std::vector<std::string>(argv + 2, argv + argc));
  }
  return host::RunLauncher(argc, argv, program);
}
