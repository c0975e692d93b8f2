// Bytes the terminal front end sends per frame while tessera runs a tall picture's automatic
// pass: the picture moves one row per frame, and each frame's update (host::ScreenUpdate against
// what the terminal already shows) scrolls the terminal by that row and draws only the row that
// came in and the cells that otherwise changed. A second case sends only every third frame, as
// over a link too slow for every frame: the pass still moves one row per emulated frame, and
// each update scrolls by the rows moved since the last one sent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bench/picture_run.h"
#include "host/common/keys.h"
#include "host/common/screen_text.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;

// Cells an update writes: the characters outside its escape sequences, counted as UTF-8.
int CellsSent(const std::string& update) {
  int cells = 0;
  for (size_t at = 0; at < update.size(); ++at) {
    const uint8_t byte = uint8_t(update[at]);
    if (byte == 0x1B) {
      if (at + 1 < update.size() && update[at + 1] != '[') {  // index, reverse index
        ++at;
        continue;
      }
      // CSI: parameters and intermediates up to a final byte in 40h-7Eh.
      at += 2;
      while (at < update.size() && !(update[at] >= 0x40 && update[at] <= 0x7E)) ++at;
      continue;
    }
    if ((byte & 0xC0) != 0x80) ++cells;
  }
  return cells;
}

// An update larger than this is more than a slow link carries in one frame's time.
constexpr size_t kLargeFrameBytes = 2500;

int ChangedCells(const host::TextScreen& before, const host::TextScreen& after) {
  int changed = 0;
  for (size_t i = 0; i < before.cells.size(); ++i)
    changed += before.cells[i] == after.cells[i] ? 0 : 1;
  return changed;
}

// Plays the terminal: for every frame that it sends, the update against the screen it sent
// last. Esc once the pass has come back to the top, so the program ends.
class TerminalMeter : public pc::HostLink {
 public:
  explicit TerminalMeter(int sendEvery) : sendEvery_(sendEvery) {}

  void OnFrameStart(pc::Machine& machine) override {
    machine.Bus().Video().CaptureFrame(frame_);
    TrackPass(machine);
    if (!inPass_ || framesInPass_++ % uint64_t(sendEvery_) != 0) return;
    const host::TextScreen now = host::ScreenOfFrame(frame_);
    if (shown_) {
      const std::string update = host::ScreenUpdate(&*shown_, now);
      bytes += update.size();
      maxBytes = std::max<uint64_t>(maxBytes, update.size());
      if (update.size() > kLargeFrameBytes) ++largeFrames;
      changed += uint64_t(ChangedCells(*shown_, now));
      sent += uint64_t(CellsSent(update));
      ++updates;
    }
    shown_ = now;
  }

  uint64_t bytes = 0;
  uint64_t maxBytes = 0;
  uint64_t largeFrames = 0;  // updates over kLargeFrameBytes
  uint64_t changed = 0;
  uint64_t sent = 0;
  uint64_t updates = 0;
  uint64_t passFrames = 0;
  uint64_t rowSteps = 0;  // frames in which the start address moved by exactly one row

 private:
  // The pass starts with the first move of the start address and ends back at 0.
  void TrackPass(pc::Machine& machine) {
    const uint16_t start = frame_.startAddress;
    if (!inPass_ && !passDone_ && start != 0) inPass_ = true;
    if (inPass_) {
      ++passFrames;
      const int step = int(start) - int(lastStart_);
      if (step == pc::kColumns || step == -pc::kColumns) ++rowSteps;
      if (start == 0) {
        inPass_ = false;
        passDone_ = true;
        machine.BiosServices().PushKey(*host::KeyForName("Esc"));
      }
    }
    lastStart_ = start;
  }

  int sendEvery_;
  pc::Frame frame_;
  std::optional<host::TextScreen> shown_;
  bool inPass_ = false;
  bool passDone_ = false;
  uint64_t framesInPass_ = 0;
  uint16_t lastStart_ = 0;
};

void MeasurePass(benchmark::State& state, const char* picture, int sendEvery) {
  const bench_support::PictureDir dir(fs::path(SOURCE_DIR) / "gallery" / picture);
  TerminalMeter total(sendEvery);
  for (auto _ : state) {
    TerminalMeter meter(sendEvery);
    dir.Run(meter);
    total.bytes += meter.bytes;
    total.maxBytes = std::max(total.maxBytes, meter.maxBytes);
    total.largeFrames += meter.largeFrames;
    total.changed += meter.changed;
    total.sent += meter.sent;
    total.updates += meter.updates;
    total.passFrames += meter.passFrames;
    total.rowSteps += meter.rowSteps;
  }
  if (total.updates == 0) {
    state.SkipWithError("the picture made no automatic pass");
    return;
  }
  const double updates = double(total.updates);
  state.counters["bytes_per_frame"] = double(total.bytes) / updates;
  state.counters["max_bytes_in_a_frame"] = double(total.maxBytes);
  state.counters["frames_over_2500_bytes"] = double(total.largeFrames) / double(state.iterations());
  state.counters["frames_sent"] = updates / double(state.iterations());
  state.counters["changed_cells_per_frame"] = double(total.changed) / updates;
  state.counters["cells_sent_per_frame"] = double(total.sent) / updates;
  // At most 0: no cell is sent that did not change, and a scroll moves rows without sending them
  // (a frame's count, so that it does not grow with the iterations).
  state.counters["unchanged_cells_sent"] = (double(total.sent) - double(total.changed)) / updates;
  state.counters["bytes_per_changed_cell"] = double(total.bytes) / double(total.changed);
  // One row per emulated frame, whatever the terminal drops.
  state.counters["row_steps_per_pass_frame"] = double(total.rowSteps) / double(total.passFrames);
}

void BM_TerminalBytesEveryFrame(benchmark::State& state, const char* picture) {
  MeasurePass(state, picture, 1);
}
void BM_TerminalBytesEveryThirdFrame(benchmark::State& state, const char* picture) {
  MeasurePass(state, picture, 3);
}

BENCHMARK_CAPTURE(BM_TerminalBytesEveryFrame, tower_255_rows, "TOWER.ANS")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalBytesEveryFrame, descent_120_rows, "DESCENT.ANS")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalBytesEveryThirdFrame, tower_255_rows, "TOWER.ANS")
    ->Unit(benchmark::kMillisecond);

}  // namespace
