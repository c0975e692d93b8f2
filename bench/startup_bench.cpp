// Whole-process start-up of tessera, headless, to the end of its first frame over the bundled
// gallery (goal: within 10 ms), beside `tessera --version` and /bin/true, the cost of starting
// any process at all. The headless run maps no SDL: its window and sound are a module loaded
// only when wanted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

void RunEachIteration(benchmark::State& state, const std::vector<std::string>& args,
                      const std::filesystem::path& directory = {}) {
  for (auto _ : state) {
    if (!bench_support::RunQuietly(args, directory)) {
      state.SkipWithError("the program could not be started or did not end by itself");
      break;
    }
  }
}

void BM_ProcessTrue(benchmark::State& state) {
  RunEachIteration(state, {"/bin/true"});
}
BENCHMARK(BM_ProcessTrue)->Unit(benchmark::kMillisecond);

void BM_ProcessTesseraVersion(benchmark::State& state) {
  const std::filesystem::path tessera = bench_support::BuiltProgram("host/tessera");
  if (tessera.empty()) return state.SkipWithError("tessera is not built beside the benchmarks");
  RunEachIteration(state, {tessera.string(), "--version"});
}
BENCHMARK(BM_ProcessTesseraVersion)->Unit(benchmark::kMillisecond);

// The browser's first frame over the gallery; the run then ends as by Ctrl-Break.
void BM_ProcessTesseraToFirstFrame(benchmark::State& state) {
  const std::filesystem::path tessera = bench_support::BuiltProgram("host/tessera");
  if (tessera.empty()) return state.SkipWithError("tessera is not built beside the benchmarks");
  RunEachIteration(state, {tessera.string(), "--headless", "--max-frames", "1"},
                   std::filesystem::path(SOURCE_DIR) / "gallery");
}
BENCHMARK(BM_ProcessTesseraToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
