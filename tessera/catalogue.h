#pragma once
// The directory catalogue: the subdirectories of the current directory, then the files that
// match FileMask, then one row per drive, kept sorted in the run's fixed table of 256 slots.
#include <cstdint>

#include "tessera/tessera.h"

namespace tessera {

// Search results stop here; the drive rows come on top (at most 26 of them).
constexpr int kSearchRowLimit = 225;

// Moves slots p to 254 one place up; slot 255's contents are dropped and slot p keeps its
// own until the caller overwrites it.
void OpenSlot(Tessera& tessera, uint8_t p);

// True when DOS reports more than 0 bytes of total size for the drive (any case of letter).
bool DriveExists(Tessera& tessera, char letter);

// Rebuilds Catalogue and EntryCount for the current directory.
void ScanDirectory(Tessera& tessera);

}  // namespace tessera
