#include "pc/fm_library.h"

namespace pc {
namespace {

constinit const FmLibrary* linkedLibrary = nullptr;
using LibraryLoader = const FmLibrary* (*)();
constinit LibraryLoader libraryLoader = nullptr;

}  // namespace

void LinkFmLibrary(const FmLibrary* library) {
  linkedLibrary = library;
}

void SetFmLibraryLoader(const FmLibrary* (*load)()) {
  libraryLoader = load;
}

const FmLibrary* FindFmLibrary() {
  if (linkedLibrary != nullptr) return linkedLibrary;
  static const FmLibrary* const loaded = libraryLoader != nullptr ? libraryLoader() : nullptr;
  return loaded;
}

}  // namespace pc
