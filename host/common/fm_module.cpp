#include "host/common/fm_module.h"

#include <mutex>

#include "host/common/modules.h"
#include "pc/fm_library.h"

namespace host {
namespace {

std::mutex errorMutex;
std::string loadError;

const pc::FmLibrary* LoadFmLibrary() {
  std::string error;
  void* entry = ModuleEntry("tessera-fm.so", "TesseraFmLibrary", error);
  if (entry == nullptr) {
    const std::lock_guard hold(errorMutex);
    loadError = error;
    return nullptr;
  }
  return reinterpret_cast<const pc::FmLibrary* (*)()>(entry)();
}

}  // namespace

void UseFmModule() {
  pc::SetFmLibraryLoader(LoadFmLibrary);
}

std::string FmModuleError() {
  const std::lock_guard hold(errorMutex);
  return loadError;
}

}  // namespace host
