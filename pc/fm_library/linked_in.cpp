// Where the FM library is linked into the program: the machine is told before main().
#include "pc/fm_library.h"

namespace {

[[maybe_unused]] const bool linked = (pc::LinkFmLibrary(TesseraFmLibrary()), true);

}  // namespace
