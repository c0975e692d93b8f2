#pragma once
// Files that live in memory alone, for an archive member's bytes while it is open: read through
// an ordinary descriptor (read, lseek, fstat) and reached by no name on the host.
#include <string>

namespace pc {

// A new empty memory file, open for reading and writing, or -1. On Linux a memfd that allows
// seals; where the host has none (the web page), NewUnlinkedFile in the temporary folder, which
// there is itself in memory.
int NewMemoryFile();

// Fixes a memory file's bytes once written: where the host has file seals, no write, growth or
// shrinking can change them afterwards. False when the seals could not be set.
bool SealMemoryFile(int fd);

// A new empty file created in `folder` and unlinked at once, so that only the descriptor reaches
// it (read and write, closed on exec), or -1.
int NewUnlinkedFile(const std::string& folder);

}  // namespace pc
