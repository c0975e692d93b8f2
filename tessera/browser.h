#pragma once
// The browser: the background image with a window of 7 catalogue rows, moved by the arrow
// and page keys; Enter enters a directory or drive or chooses a file, Esc quits.
#include <cstdint>

#include "tessera/tessera.h"

namespace tessera {

// Where the list lies on the screen, and the row text it draws there.
constexpr int kWindowRows = 7;
constexpr uint8_t kFirstListRow = 15;
constexpr uint8_t kListColumn = 4;
constexpr int kRowTextLength = 74;

// Returns with SelectedFile set to the chosen file's Name, or to "*" after Esc.
void Browse(Tessera& tessera);

}  // namespace tessera
