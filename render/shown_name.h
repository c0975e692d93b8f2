#pragma once
// Text from names and files as messages may show it: control bytes (C0, DEL, C1) and bytes
// that are no UTF-8 come out as \xHH, so no name can move a terminal's cursor, retitle its
// window or clear its screen.
#include <string>
#include <string_view>

namespace host {

std::string Shown(std::string_view text);

}  // namespace host
