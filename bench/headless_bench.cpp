// Headless speed: emulated frames per host time for a program that waits on the vertical
// retrace every frame, as the scroller and the fades do. Goal: at least 100 frames in 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "host/headless/headless.h"
#include "pc/machine.h"

namespace {

constexpr int kFramesPerRun = 100;

// One frame of the program: wait for a retrace to begin, then for it to end.
void WaitForRetrace(pc::Machine& machine) {
  while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) == 0) {
  }
  while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) != 0) {
  }
}

// Frames per 10 ms of host time, over the whole measured loop.
void ReportFrames(benchmark::State& state, uint64_t frames, std::chrono::nanoseconds elapsed) {
  state.SetItemsProcessed(int64_t(frames));
  state.counters["frames_per_10ms"] = double(frames) * 1e7 / double(elapsed.count());
}

// The headless front end plugged in, with an empty key script: what --headless runs.
void BM_HeadlessRetraceWait(benchmark::State& state) {
  pc::Machine machine;
  host::HeadlessHost headless({}, std::numeric_limits<uint64_t>::max(), "bench");
  machine.SetHost(&headless);
  const uint64_t first = machine.Clock().FrameNumber();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerRun; ++i) WaitForRetrace(machine);
  }
  ReportFrames(state, machine.Clock().FrameNumber() - first,
               std::chrono::steady_clock::now() - started);
  machine.SetHost(nullptr);
}
BENCHMARK(BM_HeadlessRetraceWait)->Unit(benchmark::kMicrosecond);

// The same loop while a timer hook is installed, as when the music plays: 18.2 ticks a second
// run between the polls.
void BM_HeadlessRetraceWaitWithTimerHook(benchmark::State& state) {
  pc::Machine machine;
  host::HeadlessHost headless({}, std::numeric_limits<uint64_t>::max(), "bench");
  machine.SetHost(&headless);
  uint64_t ticks = 0;
  machine.Timer().SetHook([&ticks] { ++ticks; });
  const uint64_t first = machine.Clock().FrameNumber();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerRun; ++i) WaitForRetrace(machine);
  }
  benchmark::DoNotOptimize(ticks);
  ReportFrames(state, machine.Clock().FrameNumber() - first,
               std::chrono::steady_clock::now() - started);
  machine.Timer().SetHook({});
  machine.SetHost(nullptr);
}
BENCHMARK(BM_HeadlessRetraceWaitWithTimerHook)->Unit(benchmark::kMicrosecond);

}  // namespace
