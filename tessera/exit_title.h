#pragma once
// The exit title: two credit lines, a highlight swept across "wug 1s 1nsan3", the music
// stopped, and the end of the program with exit code 0.
#include <string_view>

#include "tessera/tessera.h"

namespace tessera {

constexpr std::string_view kCreditLine = "tessera v2.0 - the ansi art viewer of wug";
constexpr std::string_view kNoticeLine =
    "a wug release - spread it freely, but keep the art and the viewer whole";
constexpr std::string_view TitleText = "wug 1s 1nsan3";
static_assert(kCreditLine.size() < 80 && kNoticeLine.size() < 80, "credit lines fit a row");

// Expects a freshly set text mode 3 in colour 15 on 0 and the music fading. Never returns.
[[noreturn]] void ExitTitle(Tessera& tessera);

}  // namespace tessera
