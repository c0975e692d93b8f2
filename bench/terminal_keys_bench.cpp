// The terminal key decoder, in the 256-byte reads of the terminal front end: hostile input (a
// megabyte of parameter digits after "ESC [", whose time must grow with the input alone, so a
// paste of garbage cannot stall the front end), a paste of text, a stream of key sequences, and
// replies the terminal sends that are swallowed whole.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

void DecodeInReads(benchmark::State& state, const std::string& bytes) {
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

std::string Repeated(std::string_view piece, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void EndlessParameters(benchmark::State& state) {
  DecodeInReads(state, "\x1b[" + std::string(size_t(state.range(0)), '9') + "~x");
}
BENCHMARK(EndlessParameters)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void PastedText(benchmark::State& state) {
  DecodeInReads(state,
                Repeated("The quick brown fox, caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\r", 1 << 20));
}
BENCHMARK(PastedText)->Unit(benchmark::kMillisecond);

void KeySequences(benchmark::State& state) {
  DecodeInReads(state, Repeated("\x1b[A\x1b[6~\x1bOP\x1b[1;5C\x1b[24~\x1b[<65;10;5M", 1 << 20));
}
BENCHMARK(KeySequences)->Unit(benchmark::kMillisecond);

void TerminalReplies(benchmark::State& state) {
  DecodeInReads(state, Repeated("\x1b]11;rgb:0000/0000/0000\x07\x1bP>|term(1.0)\x1b\\", 1 << 20));
}
BENCHMARK(TerminalReplies)->Unit(benchmark::kMillisecond);

}  // namespace
