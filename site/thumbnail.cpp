/*
 * Averages the top of a PNG down by a whole factor and encodes the result as a new PNG in memory.
 * MakeThumbnail has ReadTop decode the rows to packed 8-bit RGB, shrinks them box by box and
 * passes them to WriteRgb. Both helpers turn a libpng error into false, and the buffers they fill
 * belong to MakeThumbnail, so the long jump skips no destructor of theirs. The sizes in the result
 * are set last, once encoding has worked.
 */
#include "site/thumbnail.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace site {
namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The io pointer is the string WriteRgb gave to png_set_write_fn; libpng calls this many times for
// one picture.
void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// Reads the first `rows` rows of RGB. libpng reports errors by a long jump back here, so what
// outlives it is owned by the caller.
bool ReadTop(std::FILE* file, std::vector<uint8_t>& rgb, int& width, int& height, int& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error further down lands here a second time with setjmp nonzero, and both structs are
  // freed.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // png_error does not return. Interlaced rows arrive over several passes, so the top could not be
  // read alone.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_error(png, "interlaced");
  // These bring palette, grey, 16-bit and alpha pictures to three bytes a pixel, which the buffer
  // size below relies on. They must be set before png_read_update_info.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  // A width of 640 gives at most 480 rows. A width of 1 gives 0, which MakeThumbnail refuses.
  rows = std::min(height, width * 3 / 4);
  rgb.resize(std::size_t(width) * 3 * std::size_t(rows));
  for (int y = 0; y < rows; ++y) {
    png_read_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WriteRgb(const std::vector<uint8_t>& rgb, int width, int height, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool MakeThumbnail(const std::string& path, Thumbnail& thumbnail, std::string& error) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  std::vector<uint8_t> top;
  int width = 0;
  int height = 0;
  int rows = 0;
  if (file == nullptr || !ReadTop(file.get(), top, width, height, rows) || width <= 0 ||
      rows <= 0) {
    error = "cannot read back " + path;
    return false;
  }
  // A whole factor, every source pixel in one box: the cells stay even.
  const int factor = std::max(1, (width + kThumbnailWidth - 1) / kThumbnailWidth);
  // 640 by 480 has factor 4 and gives 160 by 120. At 640 by 2 the height would be 0, so it is
  // raised to 1, and the bound on `dy` ends the box after 2 rows.
  const int outWidth = std::max(1, width / factor);
  const int outHeight = std::max(1, rows / factor);
  std::vector<uint8_t> small(std::size_t(outWidth) * std::size_t(outHeight) * 3);
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      unsigned sum[3] = {0, 0, 0};
      unsigned count = 0;
      for (int dy = 0; dy < factor && y * factor + dy < rows; ++dy) {
        const uint8_t* row =
            top.data() +
            (std::size_t(y * factor + dy) * std::size_t(width) + std::size_t(x * factor)) * 3;
        for (int dx = 0; dx < factor && x * factor + dx < width; ++dx, ++count) {
          for (int c = 0; c < 3; ++c) sum[c] += row[dx * 3 + c];
        }
      }
      uint8_t* out = small.data() + (std::size_t(y) * std::size_t(outWidth) + std::size_t(x)) * 3;
      // Half the count is added to round to nearest: a sum of 10 over 4 pixels gives 3, not 2.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + count / 2) / count);
    }
  }
  // Append only adds, so bytes from an earlier use must go first.
  thumbnail.png.clear();
  if (!WriteRgb(small, outWidth, outHeight, thumbnail.png)) {
    error = "cannot make a thumbnail of " + path;
    return false;
  }
  thumbnail.width = outWidth;
  thumbnail.height = outHeight;
  thumbnail.pictureWidth = width;
  thumbnail.pictureHeight = height;
  return true;
}

}  // namespace site
