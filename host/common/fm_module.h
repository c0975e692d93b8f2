#pragma once
// AdPlug lives in a module of its own: its classes cost every start the loader's binding of
// them, and only a run that sounds uses them, so the programs load it when they are run and a
// picture drawn or --version never maps it.
#include <string>

namespace host {

// Makes the machine load the module the first time it wants the FM library.
void UseFmModule();
// Why the module could not be loaded, once the machine has asked for it; empty when it was.
std::string FmModuleError();

}  // namespace host
