// Throughput of the ANSI interpreter on typical art, fed as the art loader feeds it, beside a
// minimal interpreter doing the same work on the same stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/ansi.h"
#include "pc/machine.h"
#include "pc/video.h"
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

// The pieces of each line joined into one: the same bytes in far fewer calls.
std::vector<Piece> WholeLines(const std::vector<Piece>& pieces) {
  std::vector<Piece> lines;
  for (const Piece& piece : pieces) {
    if (lines.empty() || lines.back().lineEnd || piece.startPicture) {
      lines.push_back(piece);
      continue;
    }
    Piece& line = lines.back();
    line.text = std::string_view(line.text.data(), line.text.size() + piece.text.size());
    line.lineEnd = piece.lineEnd;
  }
  return lines;
}

// One pass over the pieces as the loader feeds them; a new picture starts as the loader
// starts one.
template <typename Interpreter>
void FeedPieces(const std::vector<Piece>& pieces, Interpreter& interpreter) {
  for (const Piece& piece : pieces) {
    if (piece.startPicture) interpreter.StartPicture();
    interpreter.Feed(piece.text);
    if (piece.lineEnd) interpreter.NextLine();
  }
}

// The interpreter of the rig, `feed` handing it the text of one piece.
template <typename FeedText>
struct RigInterpreter {
  Rig& rig;
  FeedText feed;

  void StartPicture() {
    rig.console.CurrentAttr = 0x07;
    rig.interpreter.AnsiSetCursor(1, 1);
    rig.interpreter.DeepestRow = 0;
  }
  void Feed(std::string_view text) { feed(rig.interpreter, text); }
  void NextLine() { rig.interpreter.AnsiNextLine(); }
};

// Feeds the typical art in the loader's pieces, again and again; `feed` hands the interpreter
// the text of one piece.
template <typename Feed>
void MeasureTypicalArt(benchmark::State& state, Feed feed, bool inWholeLines = false) {
  const std::string art = TypicalArt(kStreamBytes);
  const std::vector<Piece> pieces =
      inWholeLines ? WholeLines(LoaderPieces(art)) : LoaderPieces(art);
  Rig rig;
  RigInterpreter<Feed> interpreter{rig, feed};
  for (auto _ : state) {
    FeedPieces(pieces, interpreter);
    benchmark::DoNotOptimize(rig.machine.Bus().Video().Memory());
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

// The same stream a line per call; set beside the pieces, what the pieces' ends cost.
void BM_TypicalArtInWholeLines(benchmark::State& state) {
  MeasureTypicalArt(
      state,
      [](ansi::AnsiInterpreter& interpreter, std::string_view text) {
        interpreter.AnsiFeedText(text);
      },
      true);
}
BENCHMARK(BM_TypicalArtInWholeLines)->Unit(benchmark::kMillisecond);

// The same stream one byte at a time, the slow path every byte takes without AnsiFeedText.
void BM_TypicalArtByteByByte(benchmark::State& state) {
  MeasureTypicalArt(state, [](ansi::AnsiInterpreter& interpreter, std::string_view text) {
    for (char ch : text) interpreter.AnsiFeed(uint8_t(ch));
  });
}
BENCHMARK(BM_TypicalArtByteByByte)->Unit(benchmark::kMillisecond);

// The simplest interpreter of the same stream, for comparison: one byte at a time through a
// switch on the parser state, the state in members. It knows only what the stream holds
// (glyphs, renditions, cursor forward) and does the same cell, cursor and attribute work.
class MinimalInterpreter {
 public:
  explicit MinimalInterpreter(uint8_t* page) : page_(page) {}

  uint8_t attr = 0x07;
  int column = 1;
  int row = 1;
  int deepest = 0;

  void Feed(std::string_view text) {
    for (const char byte : text) {
      const uint8_t ch = uint8_t(byte);
      switch (state_) {
        case 0:
          if (ch == 27) {
            state_ = 1;
          } else {
            Glyph(ch);
          }
          break;
        case 1:
          state_ = ch == '[' ? 2 : 0;
          count_ = 0;
          value_ = 0;
          break;
        default:
          if (ch >= '0' && ch <= '9') {
            value_ = std::min(value_ * 10 + (ch - '0'), 32767);
          } else if (ch == ';') {
            values_[count_++ & 15] = value_;
            value_ = 0;
          } else {
            values_[count_++ & 15] = value_;
            Final(ch);
            state_ = 0;
          }
          break;
      }
    }
  }

  void StartPicture() {
    attr = 0x07;
    column = 1;
    row = 1;
    deepest = 0;
  }
  void NextLine() {
    column = 1;
    ++row;
  }

 private:
  void Glyph(uint8_t ch) {
    const int offset = (row - 1) * pc::kBytesPerRow + (column - 1) * 2;
    if (column >= 1 && column <= 80 && row >= 1 && offset < pc::kTextMemoryBytes) {
      page_[offset] = ch;
      page_[offset + 1] = attr;
    }
    if (++column > 80) {
      column = 1;
      ++row;
    }
    deepest = std::max(deepest, row);
  }

  void Final(uint8_t ch) {
    if (ch == 'C') {
      column = std::clamp(column + std::max(values_[0], 1), 1, 80);
      return;
    }
    if (ch != 'm') return;
    static constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < count_ && i < 16; ++i) {
      const int value = values_[i];
      if (value == 0) {
        attr = 0x07;
      } else if (value == 1) {
        attr |= 0x08;
      } else if (value == 5) {
        attr |= 0x80;
      } else if (value >= 30 && value <= 37) {
        attr = uint8_t((attr & ~0x07) | kPcColour[value - 30]);
      } else if (value >= 40 && value <= 47) {
        attr = uint8_t((attr & ~0x70) | kPcColour[value - 40] << 4);
      }
    }
  }

  uint8_t* page_;
  int state_ = 0;
  int count_ = 0;
  int value_ = 0;
  int values_[16] = {};
};

// The typical art in the loader's pieces through the minimal interpreter, which must leave
// the same page, cursor, deepest row and attribute as the interpreter.
void BM_TypicalArtMinimalReference(benchmark::State& state) {
  const std::string art = TypicalArt(kStreamBytes);
  const std::vector<Piece> pieces = LoaderPieces(art);
  Rig rig;
  uint8_t* page = rig.machine.Bus().Video().Memory();
  MinimalInterpreter minimal(page);
  std::fill_n(page, pc::kTextMemoryBytes, uint8_t(0));
  FeedPieces(pieces, minimal);
  const std::vector<uint8_t> minimalPage(page, page + pc::kTextMemoryBytes);
  std::fill_n(page, pc::kTextMemoryBytes, uint8_t(0));
  const auto feedText = [](ansi::AnsiInterpreter& interpreter, std::string_view text) {
    interpreter.AnsiFeedText(text);
  };
  RigInterpreter<decltype(feedText)> interpreter{rig, feedText};
  FeedPieces(pieces, interpreter);
  const ansi::AnsiInterpreter& a = rig.interpreter;
  if (!std::equal(minimalPage.begin(), minimalPage.end(), page) ||
      minimal.column != a.CursorColumn || minimal.row != a.CursorRow ||
      minimal.deepest != a.DeepestRow || minimal.attr != rig.console.CurrentAttr) {
    state.SkipWithError("the minimal interpreter does other work than the interpreter");
    return;
  }
  for (auto _ : state) {
    FeedPieces(pieces, minimal);
    benchmark::DoNotOptimize(page);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(art.size()));
}
BENCHMARK(BM_TypicalArtMinimalReference)->Unit(benchmark::kMillisecond);

// Plain text only: the text writer's hot path, 200 rows a pass.
void BM_PlainText(benchmark::State& state) {
  const std::string text(80 * 200, '\xDB');
  Rig rig;
  for (auto _ : state) {
    rig.interpreter.AnsiSetCursor(1, 1);
    rig.interpreter.AnsiFeedText(text);
    benchmark::DoNotOptimize(rig.machine.Bus().Video().Memory());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainText);

}  // namespace
