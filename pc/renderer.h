#pragma once
// Composes what a frame shows into 720 x 400 RGB pixels, as the VGA draws 9-dot text.
#include <cstdint>

#include "pc/video.h"

namespace pc {

constexpr int kScreenWidth = kColumns * kDotsPerCharacter;  // 720
constexpr int kScreenHeight = kRows * kCellHeight;          // 400
constexpr int kScreenBytes = kScreenWidth * kScreenHeight * 3;

// Writes kScreenBytes of RGB, row by row from the top left.
void RenderFrame(const Frame& frame, uint8_t* rgb);

}  // namespace pc
