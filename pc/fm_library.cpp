/*
 * Passes linking, loader registration and lookup to one shared holder, constant-initialised so
 * that a link made before main() finds it ready.
 */
#include "pc/fm_library.h"

#include "pc/dos/linked_or_loaded.h"

namespace pc {
namespace {

constinit LinkedOrLoaded<FmLibrary> library;

}  // namespace

void LinkFmLibrary(const FmLibrary* linked) {
  library.Link(linked);
}

void SetFmLibraryLoader(const FmLibrary* (*load)()) {
  library.SetLoader(load);
}

const FmLibrary* FindFmLibrary() {
  return library.Find();
}

}  // namespace pc
