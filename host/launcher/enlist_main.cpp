// enlist: the membership application generator, on the virtual PC.
#include "enlist/enlist.h"
#include "host/common/archive_module.h"
#include "host/common/fm_module.h"
#include "host/launcher/launcher.h"

// Describes the enlist program to the launcher, with its entry point and the file it writes, and
// hands over the command line. Both modules are put in use before RunLauncher, which builds the
// machine and reports their errors after the run.
int main(int argc, char** argv) {
  const host::ProgramInfo program{"enlist",
                                  std::string(enlist::EnlistVersion),
                                  "Takes one application for membership in wug and writes it "
                                  "to wug.app in the current directory.",
                                  "ENLIST.EXE",
                                  enlist::EnlistMain,
                                  {},
                                  false,
                                  "wug.app"};
  host::UseArchiveModule();
  host::UseFmModule();
  return host::RunLauncher(argc, argv, program);
}
