#include "host/common/archive_module.h"

#include <mutex>

#include "host/common/modules.h"
#include "pc/dos/archive_format.h"

namespace host {
namespace {

std::mutex errorMutex;
std::string loadError;

const pc::ArchiveFormats* LoadArchiveFormats() {
  std::string error;
  void* entry = ModuleEntry("tessera-archive.so", "TesseraArchiveFormats", error);
  if (entry == nullptr) {
    const std::lock_guard hold(errorMutex);
    loadError = error;
    return nullptr;
  }
  return reinterpret_cast<const pc::ArchiveFormats* (*)()>(entry)();
}

}  // namespace

void UseArchiveModule() {
  pc::SetArchiveFormatsLoader(LoadArchiveFormats);
}

std::string ArchiveModuleError() {
  const std::lock_guard hold(errorMutex);
  return loadError;
}

}  // namespace host
