/*
 * Loads the SDL module on the first call and keeps the outcome, module or error text, for later
 * callers.
 */
#include "host/common/sdl_module.h"

#include <mutex>

#include "host/common/modules.h"

namespace host {
namespace {

struct Loaded {
  const SdlModule* module = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  ModuleError why;
  loaded.module = ModuleInterface<SdlModule>("tessera-sdl.so", "TesseraSdlModule", why);
  loaded.error = why.Text();
  return loaded;
}

}  // namespace

const SdlModule* LoadSdlModule(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  // A failed load is kept too, so it is not tried again.
  std::call_once(once, [] { loaded = Load(); });
  error = loaded.error;
  return loaded.module;
}

}  // namespace host
