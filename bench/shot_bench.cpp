// A screenshot: one 720 x 400 frame drawn and written as a PNG file, as the headless host's
// shot: and the window's Ctrl+F5 do. Goal: at most 4 ms, and files smaller than the palette
// PNG of the same colours at the same depth that libpng's default settings give, which is
// measured beside them. Each shot counts its bytes, the reference's, and its size as a
// fraction of the reference's (of_reference, the goal being below 1). SHOT_BENCH_PICTURES=DIR
// measures the PNG pictures in DIR as well (the shots of a headless run, say): each is written
// again from its own pixels.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "bench_dir.h"
#include "host/common/png_writer.h"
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
  machine.Bus().Video().CaptureFrame(frame);
  return frame;
}

// Every cell a random glyph in a random attribute: the worst case for compression.
pc::Frame NoiseFrame() {
  pc::Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  uint32_t state = 0x5EED;
  for (int cell = 0; cell < pc::kTextMemoryCells; ++cell) {
    state = state * 1103515245u + 12345u;
    memory[cell * 2] = uint8_t(state >> 16);
    memory[cell * 2 + 1] = uint8_t(state >> 24);
  }
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  return frame;
}

pc::Frame FrameOf(int which) {
  return which == 0 ? ArtFrame() : NoiseFrame();
}

void CountFile(benchmark::State& state, const std::filesystem::path& path) {
  state.counters["file_bytes"] = double(std::filesystem::file_size(path));
  state.SetItemsProcessed(state.iterations());
}

// Numbers, one a byte, as a palette PNG of `depth` bits through libpng's default filters and
// compression.
bool WritePaletteFile(const std::string& path, const std::vector<uint8_t>& numbers, int width,
                      int height, int depth, const std::vector<png_color>& entries) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, entries.data(), int(entries.size()));
  png_write_info(png, info);
  png_set_packing(png);  // one number a byte in, packed to the depth by libpng
  for (int y = 0; y < height; ++y)
    png_write_row(png, numbers.data() + std::size_t(y) * std::size_t(width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// The reference for colour numbers: the colours shown, in their numbers' order, at the
// smallest depth that numbers them.
bool WritePaletteReference(const std::string& path, const uint8_t* colours, int width, int height,
                           const pc::Colours& palette) {
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  std::array<int, 16> number{};
  number.fill(-1);
  for (std::size_t i = 0; i < pixels; ++i) number[colours[i] & 0x0F] = 0;
  std::vector<png_color> entries;
  for (std::size_t c = 0; c < number.size(); ++c) {
    if (number[c] < 0) continue;
    number[c] = int(entries.size());
    entries.push_back({palette[c].r, palette[c].g, palette[c].b});
  }
  std::vector<uint8_t> numbers(pixels);
  for (std::size_t i = 0; i < pixels; ++i) numbers[i] = uint8_t(number[colours[i] & 0x0F]);
  const int depth = entries.size() <= 2 ? 1 : entries.size() <= 4 ? 2 : 4;
  return WritePaletteFile(path, numbers, width, height, depth, entries);
}

// The shot's size beside the reference file of the same pixels, as a fraction of it.
void CountAgainstReference(benchmark::State& state, const bench_support::BenchDir& dir,
                           const std::filesystem::path& shot, const uint8_t* colours, int width,
                           int height, const pc::Colours& palette) {
  const std::string reference = (dir.Path() / "reference.png").string();
  if (!WritePaletteReference(reference, colours, width, height, palette)) return;
  const double referenceBytes = double(std::filesystem::file_size(reference));
  state.counters["palette_reference_bytes"] = referenceBytes;
  state.counters["of_reference"] = double(std::filesystem::file_size(shot)) / referenceBytes;
}

// What a shot costs now: colour numbers from the renderer, a palette PNG.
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
  CountAgainstReference(state, dir, path, colours.data(), pc::kScreenWidth, pc::kScreenHeight,
                        pc::FrameColours(frame));
}
BENCHMARK(BM_ShotAsPalettePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: the frame's colour numbers through libpng's defaults.
void BM_ShotAsPalettePngReference(benchmark::State& state) {
  const pc::Frame frame = FrameOf(int(state.range(0)));
  bench_support::BenchDir dir;
  const std::string path = (dir.Path() / "shot.png").string();
  std::vector<uint8_t> colours(pc::kScreenPixels);
  for (auto _ : state) {
    pc::RenderFrameColours(frame, colours.data());
    if (!WritePaletteReference(path, colours.data(), pc::kScreenWidth, pc::kScreenHeight,
                               pc::FrameColours(frame))) {
      state.SkipWithError("cannot write the reference PNG");
      return;
    }
  }
  CountFile(state, path);
}
BENCHMARK(BM_ShotAsPalettePngReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A picture read back from a PNG file as colour numbers into its own colours.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> colours;
  pc::Colours palette{};
};

bool ReadPicture(const std::filesystem::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
    const pc::Rgb pixel{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
    std::size_t number = 0;
    while (number < count &&
           (picture.palette[number].r != pixel.r || picture.palette[number].g != pixel.g ||
            picture.palette[number].b != pixel.b)) {
      ++number;
    }
    if (number == count) {
      if (count == picture.palette.size()) return false;  // more colours than a text screen's
      picture.palette[count++] = pixel;
    }
    picture.colours.push_back(uint8_t(number));
  }
  return true;
}

// A picture written again as a shot is.
void BM_ShotOfPicture(benchmark::State& state, const std::filesystem::path& source) {
  Picture picture;
  if (!ReadPicture(source, picture)) {
    state.SkipWithError(("cannot read " + source.string()).c_str());
    return;
  }
  bench_support::BenchDir dir;
  const std::string path = (dir.Path() / "shot.png").string();
  std::string error;
  for (auto _ : state) {
    if (!host::WritePng(path, picture.colours.data(), picture.width, picture.height,
                        picture.palette, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  CountFile(state, path);
  CountAgainstReference(state, dir, path, picture.colours.data(), picture.width, picture.height,
                        picture.palette);
}

const bool kPicturesRegistered = [] {
  const char* directory = std::getenv("SHOT_BENCH_PICTURES");
  if (directory == nullptr) return false;
  std::vector<std::filesystem::path> pictures;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".png") pictures.push_back(entry.path());
  }
  std::sort(pictures.begin(), pictures.end());
  for (const std::filesystem::path& picture : pictures) {
    benchmark::RegisterBenchmark(("BM_ShotOfPicture/" + picture.filename().string()).c_str(),
                                 BM_ShotOfPicture, picture)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
