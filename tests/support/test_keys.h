#pragma once
// The keys the tests press, as the BIOS hands them over: character and scan code.
#include "pc/keyboard.h"

namespace testing_support {

inline constexpr pc::Key kEsc{27, pc::kScanEsc};
inline constexpr pc::Key kEnter{13, pc::kScanEnter};
inline constexpr pc::Key kSpace{32, pc::kScanSpace};
inline constexpr pc::Key kUp{0, pc::kScanUp};
inline constexpr pc::Key kDown{0, pc::kScanDown};
inline constexpr pc::Key kPgUp{0, pc::kScanPgUp};
inline constexpr pc::Key kPgDn{0, pc::kScanPgDn};
inline constexpr pc::Key kHome{0, pc::kScanHome};
inline constexpr pc::Key kEnd{0, pc::kScanEnd};
inline constexpr pc::Key kF1{0, pc::kScanF1};

}  // namespace testing_support
