#pragma once
// The viewer's shell: the start-up with its command line, the single-file path, and the
// screen and directory given back on the way out.
#include <string>
#include <string_view>

#include "tessera/tessera.h"

namespace tessera {

constexpr std::size_t kStartDirectoryMax = 79;
constexpr std::size_t kFileMaskMax = 14;
constexpr std::size_t kArgumentMax = 255;
constexpr std::string_view kAllFiles = "*.*";

// Saves the directory and the video mode, clears the page, hides the cursor, probes the
// drives and reads the command line. An argument that matches exactly one file is shown at
// once and the program ends there; any other sets FileMask and the directory to browse.
void StartUp(Tessera& tessera);

// The video mode saved at start, the start directory and a cursor of lines 7 to 8.
void RestoreScreen(Tessera& tessera);

// The name the viewer opens for an argument that matched exactly one file, found under the
// name foundName: an argument with wildcards gives its directory part and the found name.
std::string SingleFileName(std::string_view argument, std::string_view foundName);

}  // namespace tessera
