#include "host/common/modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host {

void* ModuleEntry(const char* file, const char* symbol, std::string& error) {
  // Only the directory of the program's own binary is searched: never the working directory or
  // a path from the environment.
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "the program's own path is not known";
    return nullptr;
  }
  const std::filesystem::path path =
      self.parent_path().parent_path() / "lib" / "tessera" / "modules" / file;
  // The module stays loaded for the rest of the process: its threads may outlive a caller.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "cannot load " + path.string();
    return nullptr;
  }
  void* entry = dlsym(handle, symbol);
  if (entry == nullptr) error = path.string() + " has no " + symbol;
  return entry;
}

}  // namespace host
