#pragma once
// enlist's two screen images in text memory layout, compiled at build time by tools/imagec:
// the title screen (enlist/screens/title.ans, a full page) and the form's header
// (enlist/screens/formhead.ans, the top 11 rows).
#include <array>
#include <cstdint>

namespace enlist {

constexpr int kTitleScreenImageBytes = 4000;
constexpr int kFormHeaderImageBytes = 1760;

extern const std::array<uint8_t, kTitleScreenImageBytes> TitleScreenImage;
extern const std::array<uint8_t, kFormHeaderImageBytes> FormHeaderImage;

}  // namespace enlist
