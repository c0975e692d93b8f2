#include "host/common/sdl_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace host {
namespace {

constexpr const char* kModuleFile = "tessera-sdl.so";
constexpr const char* kEntryPoint = "TesseraSdlModule";

// Only the directory of the program's own binary is searched: never the working directory or
// a path from the environment.
std::filesystem::path ModulePath(std::string& error) {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "the program's own path is not known";
    return {};
  }
  return self.parent_path().parent_path() / "lib" / "tessera" / "modules" / kModuleFile;
}

struct Loaded {
  const SdlModule* module = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  const std::filesystem::path path = ModulePath(loaded.error);
  if (path.empty()) return loaded;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = why != nullptr ? why : "cannot load " + path.string();
    return loaded;
  }
  // The module stays loaded for the rest of the process: SDL's threads may outlive a caller.
  auto* entry = reinterpret_cast<const SdlModule* (*)()>(dlsym(handle, kEntryPoint));
  if (entry == nullptr) {
    loaded.error = path.string() + " has no " + kEntryPoint;
    return loaded;
  }
  loaded.module = entry();
  return loaded;
}

}  // namespace

const SdlModule* LoadSdlModule(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  error = loaded.error;
  return loaded.module;
}

}  // namespace host
