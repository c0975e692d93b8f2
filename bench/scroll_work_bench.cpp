// The native counterpart of the web page's "frame work, a piece scrolled" (page_bench.mjs): the
// host's work for one emulated frame while tessera scrolls TOWER.ANS a page down and up every
// 14 frames (200 ms), the program's emulation and the frame drawn in RGB as the window draws it,
// without the pacing. The page's figure is to stay within twice this.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "bench/picture_run.h"
#include "host/common/keys.h"
#include "pc/machine.h"
#include "pc/renderer.h"
#include "pc/runtime/program_end.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFrames = 600;
constexpr uint64_t kFramesAKey = 14;
constexpr uint64_t kFramesToLoad = 100;  // the picture on the screen before the measure

class Scroller : public pc::HostLink {
 public:
  void OnFrameStart(pc::Machine& machine) override {
    const uint64_t frame = machine.Clock().FrameNumber();
    if (frame == kFramesToLoad) start_ = std::chrono::steady_clock::now();
    if (frame >= kFramesToLoad && (frame - kFramesToLoad) % kFramesAKey == 0) {
      const uint64_t key = (frame - kFramesToLoad) / kFramesAKey;
      machine.BiosServices().PushKey(*host::KeyForName(key % 20 < 10 ? "PgDn" : "PgUp"));
    }
    pc::Frame next;
    machine.Bus().Video().CaptureFrame(next);
    if (!haveFrame_ || !next.ShowsSameAs(frame_)) {
      frame_ = next;
      haveFrame_ = true;
      pc::RenderFrame(frame_, rgb_.data());
    }
    if (frame == kFramesToLoad + kFrames) {
      elapsed = std::chrono::steady_clock::now() - start_;
      machine.RequestTerminate();
    }
  }
  std::chrono::steady_clock::duration elapsed{};

 private:
  std::chrono::steady_clock::time_point start_;
  pc::Frame frame_;
  bool haveFrame_ = false;
  std::vector<uint8_t> rgb_ = std::vector<uint8_t>(pc::kScreenBytes);
};

void BM_ScrolledPieceFrameWork(benchmark::State& state) {
  const bench_support::PictureDir dir(fs::path(SOURCE_DIR) / "gallery" / "TOWER.ANS");
  double totalMs = 0;
  for (auto _ : state) {
    Scroller scroller;
    dir.Run(scroller);
    totalMs += std::chrono::duration<double, std::milli>(scroller.elapsed).count();
  }
  state.counters["ms_per_frame"] = totalMs / double(state.iterations()) / double(kFrames);
}
BENCHMARK(BM_ScrolledPieceFrameWork)->Unit(benchmark::kMillisecond);

}  // namespace
