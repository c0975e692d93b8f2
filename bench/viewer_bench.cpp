// The viewer's speed: from the start of tessera to the first frame of a picture of 255 rows
// (goal: under 50 ms for the whole process, headless), and the loader on its own, on a made
// picture and on the bundled gallery read through the DOS layer (goal: 200 MiB/s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_process.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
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

// The gallery's pictures, each in its DOS name below the gallery, with the bytes before its
// end mark (what the loader reads, but for the rest of a line past row 255).
struct GalleryPicture {
  std::string dosName;
  int64_t bytes;
};

std::vector<GalleryPicture> GalleryPictures(const std::filesystem::path& gallery) {
  std::vector<GalleryPicture> pictures;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(gallery)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ANS") continue;
    std::string dosName = std::filesystem::relative(entry.path(), gallery).string();
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    pictures.push_back({dosName, int64_t(bytes.find('\x1a'))});
  }
  return pictures;
}

// Every picture of the gallery once per iteration; with an argument, only the largest.
void BM_LoadGallery(benchmark::State& state) {
  const std::filesystem::path gallery = std::filesystem::path(SOURCE_DIR) / "gallery";
  std::vector<GalleryPicture> pictures = GalleryPictures(gallery);
  if (state.range(0) != 0) {
    const auto largest = std::max_element(
        pictures.begin(), pictures.end(),
        [](const GalleryPicture& a, const GalleryPicture& b) { return a.bytes < b.bytes; });
    pictures = {*largest};
    state.SetLabel(largest->dosName);
  }
  pc::Machine machine(pc::DosOptions{gallery.string(), gallery.string()});
  tessera::Tessera tessera(machine);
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
