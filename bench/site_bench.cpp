// tessera --site over 10,000 pieces (100 folders of 100, the gallery's own pieces over and
// over, each made distinct): the first build on every core, a run again with nothing changed,
// and a run after one more pack of 20 pieces joins the inputs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_dir.h"
#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kPiecesPerFolder = 100;
// Piece number n takes entry n % 6, and its file is named .ANS whichever entry that is.
constexpr std::array<const char*, 6> kGalleryPieces = {"DESCENT.ANS", "NEON.ANS",    "NIGHTFAL.ANS",
                                                       "TOWER.ANS",   "WUGLOGO.ANS", "WUG.NFO"};

// A file that cannot be opened comes back as an empty string, with no error raised.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A piece of the gallery with a line of its own in front, so that no two hash alike.
void WritePiece(const fs::path& path, const std::string& art, int number) {
  std::ofstream out(path, std::ios::binary);
  out << "\x1b[0mpiece " << number << "\r\n" << art;
}

// Members are built in the order declared, so dir must stay ahead of art and site, which take
// their paths from it.
struct Inputs {
  bench_support::BenchDir dir{"tessera-site-bench"};
  fs::path art = dir.Path() / "art";
  fs::path site = dir.Path() / "site";
  fs::path tessera = bench_support::BuiltProgram("host/tessera");

  Inputs() {
    std::array<std::string, kGalleryPieces.size()> pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      pieces[i] = ReadAll(fs::path(SOURCE_DIR) / "gallery" / kGalleryPieces[i]);
    }
    for (int folder = 0; folder < kFolders; ++folder) {
      const fs::path into = art / ("PACK" + std::to_string(folder));
      fs::create_directories(into);
      for (int i = 0; i < kPiecesPerFolder; ++i) {
        // Runs from 0 to 9999 across the folders: folder 12 with i 34 gives 1234, so
        // PACK12/P01234.ANS holds WUGLOGO.ANS (1234 % 6 = 4).
        const int number = folder * kPiecesPerFolder + i;
        char name[32];
        std::snprintf(name, sizeof name, "P%05d.ANS", number);
        WritePiece(into / name, pieces[std::size_t(number) % pieces.size()], number);
      }
    }
  }

  bool Run() const {
    return bench_support::RunQuietly({tessera.string(), "--site", site.string(), art.string()}) ==
           0;
  }
};

// Built at the first call and shared by the benchmarks, so the pieces are written once, outside
// the timed loops, and a site left by one benchmark is there for the next.
Inputs& TheInputs() {
  static Inputs inputs;
  return inputs;
}

void BM_SiteOf10000Pieces(benchmark::State& state) {
  Inputs& inputs = TheInputs();
  for (auto _ : state) {
    // Without the removal a repeated pass would find the earlier site and no longer time a first
    // build.
    state.PauseTiming();
    fs::remove_all(inputs.site);
    state.ResumeTiming();
    if (!inputs.Run()) state.SkipWithError("tessera --site failed");
  }
  state.counters["pieces/s"] = benchmark::Counter(double(kFolders * kPiecesPerFolder),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
// The work happens in a child process, whose CPU time is not counted in this one's, hence wall
// time.
BENCHMARK(BM_SiteOf10000Pieces)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SiteRunAgainUnchanged(benchmark::State& state) {
  Inputs& inputs = TheInputs();
  // When a filter runs this benchmark alone, no site exists yet, so one is built here untimed.
  if (!fs::exists(inputs.site / "index.html") && !inputs.Run()) state.SkipWithError("first run");
  for (auto _ : state) {
    if (!inputs.Run()) state.SkipWithError("tessera --site failed");
  }
}
BENCHMARK(BM_SiteRunAgainUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SiteWithOneMorePack(benchmark::State& state) {
  Inputs& inputs = TheInputs();
  if (!fs::exists(inputs.site / "index.html") && !inputs.Run()) state.SkipWithError("first run");
  const std::string art = ReadAll(fs::path(SOURCE_DIR) / "gallery" / "NEON.ANS");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // round is already raised when the pieces are written: NEW0 gets the numbers -100 to -119,
    // NEW1 -200 to -219. Being negative, they stay clear of the first pieces' 0 to 9999.
    const fs::path pack = inputs.art / ("NEW" + std::to_string(round++));
    fs::create_directories(pack);
    for (int i = 0; i < 20; ++i)
      WritePiece(pack / ("N" + std::to_string(i) + ".ANS"), art, -round * 100 - i);
    state.ResumeTiming();
    if (!inputs.Run()) state.SkipWithError("tessera --site failed");
  }
}
// The packs stay in the inputs, so each pass starts from 20 pieces more than the last.
BENCHMARK(BM_SiteWithOneMorePack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
