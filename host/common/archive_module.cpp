/*
 * Gives DOS a function that fetches the archive reader from its shared module; the reason for a
 * failed load stays in loadError until ArchiveModuleError reads it.
 */
#include "host/common/archive_module.h"

#include "host/common/modules.h"
#include "pc/dos/archive_format.h"

namespace host {
namespace {

ModuleError loadError;

const pc::ArchiveFormats* LoadArchiveFormats() {
  return ModuleInterface<pc::ArchiveFormats>("tessera-archive.so", "TesseraArchiveFormats",
                                             loadError);
}

}  // namespace

void UseArchiveModule() {
  pc::SetArchiveFormatsLoader(LoadArchiveFormats);
}

std::string ArchiveModuleError() {
  return loadError.Text();
}

}  // namespace host
