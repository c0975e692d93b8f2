#pragma once
// The programs' modules: libraries they load only when a run wants what is in them, from
// lib/tessera/modules beside the program's bin directory (the build tree has the same layout).
#include <string>

namespace host {

// The entry point `symbol` of the module `file`, loaded once and kept for the rest of the
// process. Nullptr when it cannot be had; `error` then says why.
void* ModuleEntry(const char* file, const char* symbol, std::string& error);

}  // namespace host
