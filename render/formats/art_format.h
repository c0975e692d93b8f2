#pragma once
// Which format a piece is stored in: as --type names it, else as its SAUCE record says, else
// as its first bytes or its name's extension say; ANSI when nothing does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/formats/sauce.h"

namespace host::formats {

enum class ArtFormat { kAnsi, kBinaryText, kXBin, kArtWorx, kIceDraw, kPcBoard, kTundra, kAscii };

// The format --type names (ans, bin, xb, adf, idf, pcb, tnd, asc).
std::optional<ArtFormat> FormatNamed(std::string_view name);
const char* FormatName(ArtFormat format);

// `head` holds the file's first bytes (up to 16).
ArtFormat ChooseFormat(const Sauce& sauce, const std::string& name,
                       const std::vector<uint8_t>& head);

}  // namespace host::formats
