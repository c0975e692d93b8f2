// Throughput of the ANSI interpreter on typical art, fed as the art loader feeds it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/ansi.h"
#include "pc/machine.h"
#include "units/console.h"

namespace {

constexpr std::size_t kStreamBytes = 10 * 1024 * 1024;
constexpr int kRowsPerPicture = 250;  // then the next picture starts at the top
constexpr std::size_t kPieceMax = 255;

// A small deterministic generator, so every run measures the same stream.
class Lcg {
 public:
  uint32_t Next(uint32_t bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state_ >> 33) % bound;
  }

 private:
  uint64_t state_ = 0x5EED;
};

// Lines of 80 columns: colour changes, runs of blocks, shades, letters and blanks, cursor
// moves over empty stretches, CR LF line ends.
std::string TypicalArt(std::size_t bytes) {
  static constexpr std::string_view kGlyphs = "\xDB\xDB\xB0\xB1\xB2\xDC\xDF\xDE\xDD  wug.:";
  static constexpr int kRenditions[] = {0,  1,  5,  30, 31, 32, 33, 34, 35, 36,
                                        37, 40, 41, 42, 43, 44, 45, 46, 47};
  Lcg random;
  std::string art;
  art.reserve(bytes + 256);
  while (art.size() < bytes) {
    int column = 0;
    while (column < 80) {
      const uint32_t kind = random.Next(100);
      if (kind < 35) {
        art += "\x1b[";
        const uint32_t count = 1 + random.Next(3);
        for (uint32_t i = 0; i < count; ++i) {
          if (i > 0) art += ';';
          art += std::to_string(kRenditions[random.Next(std::size(kRenditions))]);
        }
        art += 'm';
      } else if (kind < 45) {
        const int skip = std::min(80 - column, 1 + int(random.Next(8)));
        art += "\x1b[" + std::to_string(skip) + "C";
        column += skip;
      } else {
        const int run = std::min(80 - column, 1 + int(random.Next(12)));
        for (int i = 0; i < run; ++i) art += kGlyphs[random.Next(kGlyphs.size())];
        column += run;
      }
    }
    art += "\r\n";
  }
  return art;
}

struct Piece {
  std::string_view text;
  bool lineEnd;       // the loader takes the CR LF after the piece itself
  bool startPicture;  // cursor home and DeepestRow 0 before the piece
};

// The loader's pieces: they end after a blank or an "m", before a line end, or at 255 bytes.
std::vector<Piece> LoaderPieces(std::string_view art) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  int lines = 0;
  bool startPicture = true;
  std::size_t i = 0;
  while (i < art.size()) {
    const char ch = art[i++];
    const bool atLineEnd = i < art.size() && art[i] == '\r';
    if (!(atLineEnd || ch == ' ' || ch == 'm' || i - start == kPieceMax || i == art.size())) {
      continue;
    }
    pieces.push_back({art.substr(start, i - start), atLineEnd, startPicture});
    startPicture = false;
    if (atLineEnd) {
      i += (i + 1 < art.size() && art[i + 1] == '\n') ? 2 : 1;
      if (++lines % kRowsPerPicture == 0) startPicture = true;
    }
    start = i;
  }
  return pieces;
}

struct Rig {
  pc::Machine machine;
  units::Console console{machine};
  ansi::AnsiInterpreter interpreter{console};
};

// Feeds the typical art in the loader's pieces, again and again; `feed` hands the interpreter
// the text of one piece. A new picture starts as the loader starts one.
template <typename Feed>
void MeasureTypicalArt(benchmark::State& state, Feed feed) {
  const std::string art = TypicalArt(kStreamBytes);
  const std::vector<Piece> pieces = LoaderPieces(art);
  Rig rig;
  for (auto _ : state) {
    for (const Piece& piece : pieces) {
      if (piece.startPicture) {
        rig.console.CurrentAttr = 0x07;
        rig.interpreter.AnsiSetCursor(1, 1);
        rig.interpreter.DeepestRow = 0;
      }
      feed(rig.interpreter, piece.text);
      if (piece.lineEnd) rig.interpreter.AnsiNextLine();
    }
    benchmark::DoNotOptimize(rig.machine.Video().Memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(art.size()));
}

void BM_TypicalArtInLoaderPieces(benchmark::State& state) {
  MeasureTypicalArt(state, [](ansi::AnsiInterpreter& interpreter, std::string_view text) {
    interpreter.AnsiFeedText(text);
  });
}
BENCHMARK(BM_TypicalArtInLoaderPieces)->Unit(benchmark::kMillisecond);

// The same stream one byte at a time, the slow path every byte takes without AnsiFeedText.
void BM_TypicalArtByteByByte(benchmark::State& state) {
  MeasureTypicalArt(state, [](ansi::AnsiInterpreter& interpreter, std::string_view text) {
    for (char ch : text) interpreter.AnsiFeed(uint8_t(ch));
  });
}
BENCHMARK(BM_TypicalArtByteByByte)->Unit(benchmark::kMillisecond);

// Plain text only: the text writer's hot path, 200 rows a pass.
void BM_PlainText(benchmark::State& state) {
  const std::string text(80 * 200, '\xDB');
  Rig rig;
  for (auto _ : state) {
    rig.interpreter.AnsiSetCursor(1, 1);
    rig.interpreter.AnsiFeedText(text);
    benchmark::DoNotOptimize(rig.machine.Video().Memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainText);

}  // namespace
