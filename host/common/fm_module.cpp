/*
 * Gives the machine a function that fetches the FM library from its shared module; loadError keeps
 * a failure's reason for FmModuleError.
 */
#include "host/common/fm_module.h"

#include "host/common/modules.h"
#include "pc/fm_library.h"

namespace host {
namespace {

ModuleError loadError;

const pc::FmLibrary* LoadFmLibrary() {
  return ModuleInterface<pc::FmLibrary>("tessera-fm.so", "TesseraFmLibrary", loadError);
}

}  // namespace

void UseFmModule() {
  pc::SetFmLibraryLoader(LoadFmLibrary);
}

std::string FmModuleError() {
  return loadError.Text();
}

}  // namespace host
