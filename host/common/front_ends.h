#pragma once
// The three front ends. Each runs the program on the machine and returns its exit status.
#include "host/common/program.h"

namespace host {

class SoundOutput;

// False in `available` when no display can be opened (the caller then tries the terminal).
// In SDL's module (host/common/sdl_module.h): the launcher reaches it through LoadSdlModule.
int RunWindow(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program,
              bool& available);
// False in `available` when standard input and output are not a terminal.
int RunTerminal(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program,
                bool& available);
int RunHeadless(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program);

}  // namespace host
