// ScanDirectory and the browser's first redraw over a directory of 5,000 art files that all
// carry SAUCE records, on a machine that has not listed it before. Goal: under 30 ms together; the
// redraw opens at most 7 files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_dir.h"
#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "tessera/browser.h"
#include "tessera/catalogue.h"
#include "tessera/tessera.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;

// The directory, made once for the whole run and removed at its end.
class ArtDirectory : public bench_support::BenchDir {
 public:
  ArtDirectory() {
    std::string record = "SAUCE00";
    record += std::string(35, 'T') + std::string(20, 'A');
    record.resize(128, '\0');
    const std::string art = std::string(2000, '\xDB') + "\x1A" + record;
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(Path() / ("ART" + std::to_string(10000 + i) + ".ANS"), std::ios::binary) << art;
    }
    // A directory that has sat on disk a while, as a user's art does: DOS does not trust the
    // listing of a directory changed within the last seconds and lists it again at each look.
    fs::last_write_time(Path(), fs::last_write_time(Path()) - std::chrono::hours(1));
  }
};

void BM_ScanAndFirstRedraw(benchmark::State& state) {
  static const ArtDirectory directory;
  int probed = 0;
  int rows = 0;
  for (auto _ : state) {
    // A fresh machine each time: the first listing and the first probes are what a user meets,
    // and a machine that listed the directory before would keep its listing.
    state.PauseTiming();
    auto machine = std::make_unique<pc::Machine>(
        pc::DosOptions{directory.Path().string(), directory.Path().string()});
    auto tessera = std::make_unique<tessera::Tessera>(*machine);
    tessera->FileMask = "*.*";
    tessera->LastDrive = 'C';
    tessera->StartDirectory = machine->DosServices().CurrentDirectory();
    state.ResumeTiming();
    tessera::ScanDirectory(*tessera);
    tessera->CursorIndex = 0;
    tessera->WindowTop = 0;
    machine->BiosServices().PushKey({27, pc::kScanEsc});  // the redraw, then Esc leaves at once
    tessera::Browse(*tessera);
    benchmark::DoNotOptimize(tessera->Catalogue.data());
    state.PauseTiming();
    probed = 0;
    for (int i = 0; i < tessera->EntryCount; ++i) probed += tessera->Catalogue[size_t(i)].Probed;
    rows = tessera->EntryCount;
    tessera.reset();
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["files_opened_per_redraw"] = probed;
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ScanAndFirstRedraw)->Unit(benchmark::kMillisecond);

// The DOS searches that a scan makes, alone: what of the time above is the DOS layer's.
void BM_TheScansSearchesAlone(benchmark::State& state) {
  static const ArtDirectory directory;
  pc::Machine machine(pc::DosOptions{directory.Path().string(), directory.Path().string()});
  pc::Dos& dos = machine.DosServices();
  for (auto _ : state) {
    for (uint8_t attr : {pc::kAttrDirectory, pc::kAttrReadOnly}) {
      pc::SearchRec rec;
      int rows = 0;
      for (int status = dos.FindFirst("*.*", attr, rec); status == pc::kDosOk && rows < 225;
           status = dos.FindNext(rec)) {
        rows += (attr == pc::kAttrReadOnly) || (rec.attr & pc::kAttrDirectory) != 0;
      }
      benchmark::DoNotOptimize(rows);
    }
  }
}
BENCHMARK(BM_TheScansSearchesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
