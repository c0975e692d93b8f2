// A screenshot: one 720 x 400 frame drawn and written as a PNG file, as the headless host's
// shot: and the window's Ctrl+F5 do. Goal: at most 4 ms, and files at most half the size of
// the 24-bit RGB ones that libpng's default settings give, which are measured beside them.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "bench_dir.h"
#include "host/png_writer.h"
#include "pc/machine.h"
#include "pc/renderer.h"
#include "units/console.h"
#include "units/screen_setup.h"

namespace {

// The top of the gallery's tallest piece, as the viewer shows it.
pc::Frame ArtFrame() {
  pc::Machine machine;
  units::Console console(machine);
  units::LoadScreenFont(machine);
  ansi::AnsiInterpreter interpreter(console);
  std::ifstream in(std::string(SOURCE_DIR) + "/gallery/TOWER.ANS", std::ios::binary);
  const std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  interpreter.AnsiSetCursor(1, 1);
  interpreter.AnsiFeedText(art.substr(0, art.find('\x1a')));
  pc::Frame frame;
  machine.Video().CaptureFrame(frame);
  return frame;
}

// Every cell a random glyph in a random attribute: the worst case for compression.
pc::Frame NoiseFrame() {
  pc::Machine machine;
  uint8_t* memory = machine.Video().Memory();
  uint32_t state = 0x5EED;
  for (int cell = 0; cell < pc::kTextMemoryCells; ++cell) {
    state = state * 1103515245u + 12345u;
    memory[cell * 2] = uint8_t(state >> 16);
    memory[cell * 2 + 1] = uint8_t(state >> 24);
  }
  pc::Frame frame;
  machine.Video().CaptureFrame(frame);
  return frame;
}

pc::Frame FrameOf(int which) {
  return which == 0 ? ArtFrame() : NoiseFrame();
}

void CountFile(benchmark::State& state, const std::filesystem::path& path) {
  state.counters["file_bytes"] = double(std::filesystem::file_size(path));
  state.SetItemsProcessed(state.iterations());
}

// What a shot costs now: colour numbers from the renderer, a 4-bit palette PNG.
void BM_ShotAsPalettePng(benchmark::State& state) {
  const pc::Frame frame = FrameOf(int(state.range(0)));
  bench_support::BenchDir dir;
  const std::string path = (dir.Path() / "shot.png").string();
  std::vector<uint8_t> colours(pc::kScreenPixels);
  std::string error;
  for (auto _ : state) {
    pc::RenderFrameColours(frame, colours.data());
    if (!host::WritePng(path, colours.data(), pc::kScreenWidth, pc::kScreenHeight,
                        pc::FrameColours(frame), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  CountFile(state, path);
}
BENCHMARK(BM_ShotAsPalettePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: RGB pixels through libpng's default filters and compression, as shots were
// written before.
void BM_ShotAsRgbPngReference(benchmark::State& state) {
  const pc::Frame frame = FrameOf(int(state.range(0)));
  bench_support::BenchDir dir;
  const std::string path = (dir.Path() / "shot.png").string();
  std::vector<uint8_t> rgb(pc::kScreenBytes);
  for (auto _ : state) {
    pc::RenderFrame(frame, rgb.data());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (file == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
      state.SkipWithError("cannot write the reference PNG");
      return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, pc::kScreenWidth, pc::kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      png_write_row(png, rgb.data() + std::size_t(y) * pc::kScreenWidth * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }
  CountFile(state, path);
}
BENCHMARK(BM_ShotAsRgbPngReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
