// Composing one frame: what the adapter latched, drawn into 720 x 400 RGB pixels. The window
// does this for every frame that changed; goal: under 1 ms on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/renderer.h"

namespace {

// A page that uses every glyph and attribute, blinking cells, the line-graphics glyphs whose
// ninth column repeats the eighth, and a visible cursor.
void FillPage(pc::Machine& machine) {
  uint8_t* memory = machine.Bus().Video().Memory();
  uint32_t state = 0x5EED;
  for (int cell = 0; cell < pc::kTextMemoryCells; ++cell) {
    state = state * 1103515245u + 12345u;
    memory[cell * 2] = uint8_t(state >> 16);
    memory[cell * 2 + 1] = uint8_t(state >> 24);
  }
  machine.BiosServices().SetCursorPosition(12, 40);
}

// Runs the machine to the top of a frame, so that the latches hold what the frame shows.
pc::Frame LatchedFrame(pc::Machine& machine, uint64_t frames) {
  machine.Clock().AdvanceTo(pc::Dots(frames) * pc::kDotsPerFrame);
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  return frame;
}

// Draws the frame again and again into one picture; a frame an item.
void MeasureRender(benchmark::State& state, const pc::Frame& frame) {
  std::vector<uint8_t> rgb(pc::kScreenBytes);
  for (auto _ : state) {
    pc::RenderFrame(frame, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RenderFrame(benchmark::State& state) {
  pc::Machine machine;
  FillPage(machine);
  MeasureRender(state, LatchedFrame(machine, 3));
  state.SetBytesProcessed(int64_t(state.iterations()) * pc::kScreenBytes);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// A frame in the middle of a smooth scroll: the start address deep in the page and a preset
// row scan, so 26 rows are drawn in part.
void BM_RenderScrolledFrame(benchmark::State& state) {
  pc::Machine machine;
  FillPage(machine);
  machine.Bus().Out16(pc::kCrtcIndexPort,
                      uint16_t((100 * pc::kColumns) & 0xFF00) | pc::kCrtcStartHigh);
  machine.Bus().Out16(pc::kCrtcIndexPort,
                      uint16_t(((100 * pc::kColumns) & 0xFF) << 8) | pc::kCrtcStartLow);
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(7 << 8) | pc::kCrtcPresetRowScan);
  MeasureRender(state, LatchedFrame(machine, 3));
}
BENCHMARK(BM_RenderScrolledFrame)->Unit(benchmark::kMicrosecond);

// What every real-time host pays per emulated frame before drawing: the adapter's latches,
// DAC, font and visible rows copied out for the front end's thread.
void BM_CaptureFrame(benchmark::State& state) {
  pc::Machine machine;
  FillPage(machine);
  machine.Clock().AdvanceTo(3 * pc::kDotsPerFrame);
  pc::Frame frame;
  for (auto _ : state) {
    machine.Bus().Video().CaptureFrame(frame);
    benchmark::DoNotOptimize(&frame);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
