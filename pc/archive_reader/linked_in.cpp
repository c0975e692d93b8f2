// Where the reader of archives is linked into the program: DOS is told before main().
#include "pc/dos/archive_format.h"

namespace {

[[maybe_unused]] const bool linked = (pc::LinkArchiveFormats(TesseraArchiveFormats()), true);

}  // namespace
