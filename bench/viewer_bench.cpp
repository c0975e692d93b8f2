// The viewer's speed: from the start of tessera to the first frame of a picture of 255 rows
// (goal: under 50 ms for the whole process, headless), and the loader on its own, on a made
// picture and on the bundled gallery read through the DOS layer (goal: 200 MiB/s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_process.h"
#include "pc/machine.h"
#include "pc/runtime/files.h"
#include "pc/runtime/program_end.h"
#include "tessera/art_pieces.h"
#include "tessera/art_viewer.h"
#include "tessera/tessera.h"

namespace {

constexpr pc::Key kEsc{27, pc::kScanEsc};

// Typical art: colour changes, blocks and text on every row, 255 rows deep.
std::string TallPicture() {
  std::string art;
  for (int row = 1; row <= 255; ++row) {
    for (int span = 0; span < 8; ++span) {
      art += "\x1b[" + std::to_string(30 + (row + span) % 8) + ";" + std::to_string(40 + span % 8) +
             "m";
      art += span % 2 == 0 ? "\xdb\xdb\xb2\xb1\xb0" : " wug ";
      art += "\x1b[1mrow";
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

// A directory holding the picture, removed at the end of the benchmark.
class PictureDir : public bench_support::BenchDir {
 public:
  PictureDir() { std::ofstream(Path() / "TALL.ANS", std::ios::binary) << TallPicture(); }
};

// Esc in the buffer from the first frame on: the picture is loaded, shown for one frame
// without the automatic pass, and the program ends.
class FirstFrameTypist : public pc::HostLink {
 public:
  void OnFrameStart(pc::Machine& machine) override {
    if (!typed_) typed_ = machine.BiosServices().PushKey(kEsc);
  }

 private:
  bool typed_ = false;
};

void BM_ProcessToFirstFrameOf255Rows(benchmark::State& state) {
  const std::filesystem::path tessera = bench_support::BuiltProgram("host/tessera");
  if (tessera.empty()) return state.SkipWithError("tessera is not built beside the benchmarks");
  PictureDir dir;
  const std::vector<std::string> args = {tessera.string(), "--headless", "--keys", "Esc",
                                         (dir.Path() / "TALL.ANS").string()};
  for (auto _ : state) {
    if (bench_support::RunQuietly(args) != 0) {
      state.SkipWithError("tessera did not end with exit code 0");
      break;
    }
  }
}
BENCHMARK(BM_ProcessToFirstFrameOf255Rows)->Unit(benchmark::kMillisecond);

void BM_RunToFirstFrameOf255Rows(benchmark::State& state) {
  PictureDir dir;
  for (auto _ : state) {
    pc::Machine machine(pc::DosOptions{dir.Path().string(), dir.Path().string()});
    machine.DosServices().SetCommandLine("C:\\TESSERA.EXE", "TALL.ANS");
    FirstFrameTypist typist;
    machine.SetHost(&typist);
    benchmark::DoNotOptimize(pc::RunProgram(machine, tessera::TesseraMain));
    machine.SetHost(nullptr);
  }
}
BENCHMARK(BM_RunToFirstFrameOf255Rows)->Unit(benchmark::kMillisecond);

void BM_Load255Rows(benchmark::State& state) {
  PictureDir dir;
  pc::Machine machine(pc::DosOptions{dir.Path().string(), dir.Path().string()});
  tessera::Tessera tessera(machine);
  tessera.SelectedFile = "TALL.ANS";
  const auto bytes = int64_t(std::filesystem::file_size(dir.Path() / "TALL.ANS"));
  for (auto _ : state) {
    tessera::ClearPage(machine);
    tessera::LoadArt(tessera);
    benchmark::DoNotOptimize(tessera.ansi.DeepestRow);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Load255Rows)->Unit(benchmark::kMicrosecond);

// The gallery's pictures, each in its DOS name below the gallery, with the bytes the loader
// takes of it: up to its end mark, or up to the piece that took the picture to the row limit.
struct GalleryPicture {
  std::string dosName;
  int64_t bytes;
};

// A file that counts what the loader takes from it.
class CountingFile {
 public:
  explicit CountingFile(pc::TextFile& file) : file_(file) {}
  std::string_view Buffered() { return file_.Buffered(); }
  void Consume(std::size_t count) {
    taken_ += int64_t(count);
    file_.Consume(count);
  }
  int64_t Taken() const { return taken_; }

 private:
  pc::TextFile& file_;
  int64_t taken_ = 0;
};

// LoadArt's loading, counted.
int64_t BytesLoaded(tessera::Tessera& tessera) {
  pc::TextFile file(tessera.machine.DosServices());
  if (file.OpenRead(tessera.SelectedFile) != pc::kDosOk) return 0;
  tessera::ClearPage(tessera.machine);
  tessera::StartArt(tessera.console, tessera.ansi);
  CountingFile counting(file);
  tessera::FeedArt(counting, tessera.ansi, tessera::kRowLimit);
  file.Close();
  return counting.Taken();
}

std::vector<GalleryPicture> GalleryPictures(const std::filesystem::path& gallery,
                                            tessera::Tessera& tessera) {
  std::vector<GalleryPicture> pictures;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(gallery)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ANS") continue;
    std::string dosName = std::filesystem::relative(entry.path(), gallery).string();
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    tessera.SelectedFile = dosName;
    pictures.push_back({dosName, BytesLoaded(tessera)});
  }
  return pictures;
}

// Every picture of the gallery once per iteration; with an argument, only the largest.
void BM_LoadGallery(benchmark::State& state) {
  const std::filesystem::path gallery = std::filesystem::path(SOURCE_DIR) / "gallery";
  pc::Machine machine(pc::DosOptions{gallery.string(), gallery.string()});
  tessera::Tessera tessera(machine);
  std::vector<GalleryPicture> pictures = GalleryPictures(gallery, tessera);
  if (state.range(0) != 0) {
    const auto largest = std::max_element(
        pictures.begin(), pictures.end(),
        [](const GalleryPicture& a, const GalleryPicture& b) { return a.bytes < b.bytes; });
    pictures = {*largest};
    state.SetLabel(largest->dosName);
  }
  int64_t bytes = 0;
  for (const GalleryPicture& picture : pictures) bytes += picture.bytes;
  for (auto _ : state) {
    for (const GalleryPicture& picture : pictures) {
      tessera.SelectedFile = picture.dosName;
      tessera::ClearPage(machine);
      tessera::LoadArt(tessera);
      benchmark::DoNotOptimize(tessera.ansi.DeepestRow);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadGallery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
