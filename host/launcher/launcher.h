#pragma once
// Starts one program on a fresh virtual PC with the front end the options choose.
#include <string>
#include <vector>

#include "host/common/program.h"

namespace host {

// Parses host options; on a bad option gives false and a one-line message.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options,
                        std::string& message, bool& exitNow, int& exitStatus,
                        const ProgramInfo& program);

// The whole of a program binary's main().
int RunLauncher(int argc, char** argv, const ProgramInfo& program);

// The names of the host options, as --help lists them.
std::vector<std::string> LaunchOptionNames();

}  // namespace host
