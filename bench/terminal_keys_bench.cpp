// The terminal key decoder on hostile input: a megabyte of parameter digits after "ESC [",
// arriving in the 256-byte reads of the terminal front end. The time must grow with the input
// alone (linear), so a paste of garbage cannot stall the front end.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

void EndlessParameters(benchmark::State& state) {
  const std::string bytes = "\x1b[" + std::string(size_t(state.range(0)), '9') + "~x";
  for (auto _ : state) {
    host::TerminalKeyDecoder decoder;
    std::vector<host::TerminalInput> out;
    const auto now = host::TerminalKeyDecoder::Clock::now();
    for (size_t at = 0; at < bytes.size(); at += 256) {
      decoder.Feed(std::string_view(bytes).substr(at, 256), now, out);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(EndlessParameters)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
