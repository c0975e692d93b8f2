#pragma once
// The art loader's reading rules, over any source of buffered bytes: the viewer reads a file
// through the run-time library's text file, `tessera --render` through a host descriptor.
//
// A source has two calls:
//   std::string_view Buffered();  the unread bytes it holds, up to the first 1Ah; the next
//                                 block is read when none are left. Empty at the end of the
//                                 file, at a 1Ah, or after a read error.
//   void Consume(std::size_t count);  takes `count` bytes of what Buffered() showed.
// pc::TextFile is one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi/ansi.h"
#include "pc/control_chars.h"
#include "units/console.h"

namespace tessera {

constexpr std::size_t kChunkBytes = 255;  // the longest piece fed to the interpreter

namespace pieces {
constexpr uint8_t kArtForeground = 7;  // a file starts in light grey on black
constexpr uint8_t kArtBackground = 0;
using control::kFormFeed;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kRenditionEnd = 'm';
using control::kCarriageReturn;
using control::kLineFeed;

inline bool Starts(std::string_view bytes, uint8_t ch) {
  return !bytes.empty() && uint8_t(bytes.front()) == ch;
}

// Gathers one piece: up to and including a blank or an "m", or up to a line end (a CR, a 1Ah
// or the end of the file) that follows its first byte. The buffered bytes are scanned whole: a
// piece that lies in the buffer and holds no form feed is fed from there, the others are
// gathered in `chunk`.
template <class Source>
std::string_view ReadPiece(Source& source, std::array<char, kChunkBytes>& chunk) {
  std::size_t length = 0;
  bool first = true;
  while (true) {
    const std::string_view bytes = source.Buffered();
    if (bytes.empty()) break;  // the end of the file, or a read error
    std::size_t taken = 0;
    std::size_t kept = length;
    bool formFeeds = false;
    bool ended = false;
    while (taken < bytes.size()) {
      const auto ch = uint8_t(bytes[taken]);
      if (ch == kCarriageReturn && !first) {
        ended = true;
        break;
      }
      first = false;
      ++taken;
      if (ch == kFormFeed) {
        formFeeds = true;  // form feeds never reach the interpreter
        continue;
      }
      // A full piece is fed and the next one begins, so no byte of a long run is dropped.
      if (++kept == chunk.size() || ch == kBlank || ch == kRenditionEnd) {
        ended = true;
        break;
      }
    }
    const std::string_view piece = bytes.substr(0, taken);
    source.Consume(taken);
    if (ended && length == 0 && !formFeeds) return piece;
    for (const char ch : piece) {
      if (uint8_t(ch) != kFormFeed) chunk[length++] = ch;
    }
    if (ended) break;
  }
  return {chunk.data(), length};
}

}  // namespace pieces

// What every file starts from: the cursor at the top left, light grey on black, no row reached.
inline void StartArt(units::Console& console, ansi::AnsiInterpreter& ansi) {
  console.SetForeground(pieces::kArtForeground);
  console.SetBackground(pieces::kArtBackground);
  ansi.DeepestRow = 0;
  ansi.AnsiSetCursor(1, 1);
}

// Feeds the source through the interpreter piece by piece, until it ends or the picture is
// `rowLimit` rows deep. The row test comes before each piece, so the last one may reach a
// little past the limit.
template <class Source>
void FeedArt(Source& source, ansi::AnsiInterpreter& ansi, uint16_t rowLimit) {
  using pieces::Starts;
  std::array<char, kChunkBytes> chunk;
  while (!source.Buffered().empty() && ansi.DeepestRow < rowLimit) {
    ansi.AnsiFeedText(pieces::ReadPiece(source, chunk));
    // The loader takes the line end itself, the CR and one LF right after it: CurrentAttr
    // carries on into the next row.
    if (Starts(source.Buffered(), pieces::kCarriageReturn)) {
      source.Consume(1);
      if (Starts(source.Buffered(), pieces::kLineFeed)) source.Consume(1);
      ansi.AnsiNextLine();
    }
  }
}

}  // namespace tessera
