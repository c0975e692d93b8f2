// Decisions:
// - Every scan line is stored unfiltered: a text picture is runs of a few colours and rows of
//   cells repeating, which deflate's own matches find; PNG's filters (Sub, Up, Paeth, or the
//   per-line least-sum choice) make such pictures larger at every depth measured, even under an
//   exhaustive deflate.
// - A screenshot's palette holds only the colours it shows, at the smallest depth that numbers
//   them (1, 2 or 4 bits): a screen of text in two colours is an eighth of a line per pixel
//   row. 8-bit numbers, which line the 9-dot cells up on bytes, deflate larger than 4-bit ones.
//   The commonest colour is number 0, the value of the filter byte, so that a blank stretch runs
//   on from one line into the next: the gallery's shots with their background numbered last
//   deflate 5 to 15% larger.
// - A screenshot is deflated in one piece at level 9, its match search cut to 2048 links of a
//   hash chain, and to a quarter of that while a match of 4 bytes is in hand: within a few bytes
//   in a thousand of level 9's own search in half its time, and a tenth or more smaller than the
//   two halves at level 7 it was before, which lost each half's matches in the other.
// - Whole pieces are drawn band by band; the caller tells the colours their cells can show, so
//   a piece of few colours takes fewer bits. Each band is packed into one buffer and deflated
//   in one call of libdeflate at level 6: on the render bench's corpus, a twentieth larger than
//   zlib's level 6 in a bit over half its time, and smaller than zlib's level 2 by a third; zlib
//   at level 2 to 5, its RLE and filtered strategies, shorter chains, and Sub, Up or a cheap
//   per-line choice of filter were all larger or slower. The web build, without libdeflate,
//   deflates them with zlib at level 6. The zlib stream is made of bands of lines, each
//   deflated on its own and their checksums combined, so bands can be compressed at the same
//   time: every band but the last ends on a byte boundary, with zlib's sync flush, or with
//   libdeflate's final block reopened and an empty stored block behind it. A band starts
//   without the one before as its dictionary: bands of 1024 lines cost well under a hundredth
//   of the size. The bands depend on the picture alone, so the file's bytes never depend on
//   the threads.
#include "host/common/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#if TESSERA_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace host {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypePalette = 3;
constexpr uint8_t kColourTypeRgb = 2;
constexpr int kRgbBits = 24;  // bits a pixel, as LineBytes counts them
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
constexpr int kSmallLevel = 9;
constexpr int kFastLevel = 6;
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr int kBandLines = 1024;
// zlib's search for kSmall (deflateTune): good length, lazy match, nice length, chain links.
constexpr int kSmallGoodLength = 4;
constexpr int kSmallMaxLazy = 258;
constexpr int kSmallNiceLength = 258;
constexpr int kSmallMaxChain = 2048;
constexpr int kLinesPerDeflate = 32;
constexpr std::size_t kFirstOutputBytes = 64 * 1024;

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// One band of lines, deflated, with the checksum and length of what went in.
struct Band {
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  std::size_t rawBytes = 0;
  bool ok = true;
  std::string error;
};

std::size_t LineBytes(int width, int bitDepth) {
  return 1 + (std::size_t(width) * std::size_t(bitDepth) + 7) / 8;
}

// How a band's lines become bytes: their depth and, for palette pictures, new colour numbers.
struct LineFormat {
  int width;
  int bitDepth;
  const std::array<uint8_t, 16>* renumber;  // nullptr: the numbers stay
  const NibbleDrawer* nibbles;              // for 4 bits, in place of the LineDrawer
};

// Colour numbers kBits bits each through `numbers`, the leftmost in a byte's high bits, behind
// the filter byte. The table is a copy of the caller's, so that the loop need not load it
// again after every byte it stores.
template <int kBits>
void PackLineAt(const uint8_t* colours, int width, const std::array<uint8_t, 16>& numbers,
                uint8_t* packed) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  const std::array<uint8_t, 16> table = numbers;
  packed[0] = kFilterNone;
  uint8_t* out = packed + 1;
  const int whole = width / kPerByte * kPerByte;
  int x = 0;
  for (; x < whole; x += kPerByte) {
    unsigned byte = 0;
    for (int i = 0; i < kPerByte; ++i)
      byte = byte << kBits | (table[colours[x + i] & 0x0F] & kMask);
    *out++ = uint8_t(byte);
  }
  if (x == width) return;
  unsigned byte = 0;
  for (int i = 0; i < kPerByte; ++i)
    byte = byte << kBits | (x + i < width ? table[colours[x + i] & 0x0F] & kMask : 0);
  *out = uint8_t(byte);
}

constexpr std::array<uint8_t, 16> kSameNumbers = {0, 1, 2,  3,  4,  5,  6,  7,
                                                  8, 9, 10, 11, 12, 13, 14, 15};

// Two colour numbers through `numbers` to the 4-bit byte they make, for every pair.
std::array<uint8_t, 256> PairTable(const std::array<uint8_t, 16>& numbers) {
  std::array<uint8_t, 256> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = uint8_t((numbers[i >> 4] & 0x0F) << 4 | (numbers[i & 0x0F] & 0x0F));
  return pairs;
}

// 4-bit lines a pair of numbers at a time, the same bytes as PackLineAt<4> gives.
void PackLineByPairs(const uint8_t* colours, int width, const std::array<uint8_t, 256>& pairs,
                     bool samePairs, uint8_t* packed) {
  packed[0] = kFilterNone;
  uint8_t* out = packed + 1;
  const int whole = width & ~1;
  int x = 0;
  if (samePairs) {
    // Eight numbers to four bytes in a word: the commonest case, a piece that shows all 16.
    constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0FULL;
    constexpr uint64_t kPairs = 0x000F000F000F000FULL;
    for (; x + 8 <= whole; x += 8, out += 4) {
      uint64_t eight;
      std::memcpy(&eight, colours + x, sizeof eight);
      eight &= kLow;
      uint64_t word = (eight & kPairs) << 4 | (eight >> 8 & kPairs);
      word = (word | word >> 8) & 0x0000FFFF0000FFFFULL;
      word = (word | word >> 16) & 0x00000000FFFFFFFFULL;
      for (int i = 0; i < 4; ++i) out[i] = uint8_t(word >> (8 * i));
    }
  }
  for (; x < whole; x += 2)
    *out++ = pairs[std::size_t((colours[x] & 0x0F) << 4 | (colours[x + 1] & 0x0F))];
  if (whole != width) *out = uint8_t(pairs[std::size_t((colours[whole] & 0x0F) << 4)] & 0xF0);
}

// Draws lines [first, last) into `packed`, one after another; false when the drawer stopped.
bool PackLines(int first, int last, const LineFormat& format, const LineDrawer& draw,
               std::vector<uint8_t>& colours, uint8_t* packed) {
  const std::size_t lineBytes = LineBytes(format.width, format.bitDepth);
  const std::array<uint8_t, 16>& numbers =
      format.renumber != nullptr ? *format.renumber : kSameNumbers;
  const std::array<uint8_t, 256> pairs = PairTable(numbers);
  const bool samePairs = numbers == kSameNumbers;
  if (format.bitDepth == 4 && format.nibbles != nullptr) {
    for (int y = first; y < last; ++y) {
      uint8_t* line = packed + std::size_t(y - first) * lineBytes;
      line[0] = kFilterNone;
      if (!format.nibbles->draw(format.nibbles->context, y, numbers, line + 1)) return false;
    }
    return true;
  }
  for (int y = first; y < last; ++y) {
    if (!draw(y, colours.data())) return false;
    uint8_t* line = packed + std::size_t(y - first) * lineBytes;
    switch (format.bitDepth) {
      case kRgbBits:
        line[0] = kFilterNone;
        std::memcpy(line + 1, colours.data(), std::size_t(format.width) * 3);
        break;
      case 1:
        PackLineAt<1>(colours.data(), format.width, numbers, line);
        break;
      case 2:
        PackLineAt<2>(colours.data(), format.width, numbers, line);
        break;
      default:
        PackLineByPairs(colours.data(), format.width, pairs, samePairs, line);
        break;
    }
  }
  return true;
}

std::vector<uint8_t> LineColours(const LineFormat& format) {
  return std::vector<uint8_t>(std::size_t(format.width) * (format.bitDepth == kRgbBits ? 3 : 1) +
                              8);
}

// Deflates what waits in the stream's input, growing the output as it fills.
bool DeflateInput(z_stream& zlib, int flush, std::vector<uint8_t>& out) {
  while (true) {
    if (zlib.avail_out == 0) {
      const std::size_t used = out.size();
      out.resize(used * 2);
      zlib.next_out = out.data() + used;
      zlib.avail_out = uInt(out.size() - used);
    }
    const int status = deflate(&zlib, flush);
    if (status == Z_STREAM_ERROR) return false;
    if (zlib.avail_out == 0) continue;  // there may be more to come out
    if (flush == Z_FINISH ? status == Z_STREAM_END : zlib.avail_in == 0) return true;
  }
}

// Starts a raw deflate stream packing as hard as `packing` asks for lines of bitDepth bits.
bool StartDeflate(z_stream& zlib, PngPacking packing, int bitDepth) {
  if (packing == PngPacking::kFast) {
    return deflateInit2(&zlib, kFastLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                        Z_DEFAULT_STRATEGY) == Z_OK;
  }
  if (deflateInit2(&zlib, kSmallLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  if (bitDepth <= 2) return true;  // a half or less of the 4-bit bytes: level 9's whole search
  if (deflateTune(&zlib, kSmallGoodLength, kSmallMaxLazy, kSmallNiceLength, kSmallMaxChain) ==
      Z_OK) {
    return true;
  }
  deflateEnd(&zlib);
  return false;
}

void ZlibBand(int first, int last, bool final, const LineFormat& format, PngPacking packing,
              const LineDrawer& draw, Band& band) {
  z_stream zlib{};
  if (!StartDeflate(zlib, packing, format.bitDepth)) {
    band.ok = false;
    band.error = "cannot start the compressor";
    return;
  }
  const std::size_t lineBytes = LineBytes(format.width, format.bitDepth);
  std::vector<uint8_t> colours = LineColours(format);
  std::vector<uint8_t> packed(lineBytes * kLinesPerDeflate);
  band.deflated.resize(kFirstOutputBytes);
  zlib.next_out = band.deflated.data();
  zlib.avail_out = uInt(band.deflated.size());
  for (int y = first; y < last;) {
    const int lines = std::min(kLinesPerDeflate, last - y);
    if (!PackLines(y, y + lines, format, draw, colours, packed.data())) {
      band.ok = false;
      band.error = "interrupted";
      break;
    }
    y += lines;
    const std::size_t bytes = std::size_t(lines) * lineBytes;
    band.adler = adler32(band.adler, packed.data(), uInt(bytes));
    band.rawBytes += bytes;
    zlib.next_in = packed.data();
    zlib.avail_in = uInt(bytes);
    const int flush = y < last ? Z_NO_FLUSH : (final ? Z_FINISH : Z_SYNC_FLUSH);
    if (!DeflateInput(zlib, flush, band.deflated)) {
      band.ok = false;
      band.error = "cannot compress the picture";
      break;
    }
  }
  band.deflated.resize(band.deflated.size() - zlib.avail_out);
  deflateEnd(&zlib);
}

#if TESSERA_LIBDEFLATE
// A whole deflate stream made one the next band's can follow: its last block no longer marked
// the final one, then an empty stored block that ends on a byte boundary, as a sync flush
// ends. Where the last block starts is known only by reading the blocks before it.
bool OpenEnd(std::vector<uint8_t>& deflated) {
  z_stream zlib{};
  if (inflateInit2(&zlib, kRawDeflateWindowBits) != Z_OK) return false;
  std::array<uint8_t, 16 * 1024> sink;  // inflate keeps its own window: the output is dropped
  zlib.next_in = deflated.data();
  zlib.avail_in = uInt(deflated.size());
  std::size_t lastByte = 0;  // where the last block's final bit is
  int lastBit = 0;
  int unusedAtEnd = -1;  // bits of padding behind the last block
  int status = Z_OK;
  while (status == Z_OK) {
    zlib.next_out = sink.data();
    zlib.avail_out = uInt(sink.size());
    status = inflate(&zlib, Z_BLOCK);
    if (status != Z_OK || (zlib.data_type & 128) == 0) continue;
    // At the end of a block: behind the last one, the padding; behind another, the next
    // block's final bit is the next bit.
    const int unused = zlib.data_type & 7;
    if ((zlib.data_type & 64) != 0) {
      unusedAtEnd = unused;
      continue;
    }
    const auto at = std::size_t(zlib.next_in - deflated.data());
    lastByte = unused == 0 ? at : at - 1;
    lastBit = unused == 0 ? 0 : 8 - unused;
  }
  const bool whole = status == Z_STREAM_END && zlib.avail_in == 0 && unusedAtEnd >= 0;
  inflateEnd(&zlib);
  if (!whole || (deflated[lastByte] >> lastBit & 1) == 0) return false;
  deflated[lastByte] = uint8_t(deflated[lastByte] & ~(1u << lastBit));
  // The stored block's 3 header bits fit in the last byte's padding or spill into a new one.
  if (unusedAtEnd < 3) deflated.push_back(0);
  for (const uint8_t byte : {0x00, 0x00, 0xFF, 0xFF}) deflated.push_back(byte);
  return true;
}

// A compressor and a buffer of packed lines, kept from one band to the next and one picture to
// the next: allocating them for each band cost a tenth of a batch's time in page faults.
struct Workspace {
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { libdeflate_free_compressor(compressor); }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kFastLevel);
  // Left unset until written: the output's room is the worst case, of which a piece of art
  // fills a few pages, and every page first touched is a fault.
  struct Room {
    uint8_t* Holding(std::size_t bytes) {
      if (bytes > size) {
        data = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        size = bytes;
      }
      return data.get();
    }
    std::unique_ptr<uint8_t[]> data;
    std::size_t size = 0;
  };
  Room packed;
  Room deflated;
};

class SpareWorkspaces {
 public:
  std::unique_ptr<Workspace> Take() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!spare_.empty()) {
        std::unique_ptr<Workspace> workspace = std::move(spare_.back());
        spare_.pop_back();
        return workspace;
      }
    }
    return std::make_unique<Workspace>();
  }
  void Give(std::unique_ptr<Workspace> workspace) {
    const std::lock_guard<std::mutex> hold(lock_);
    spare_.push_back(std::move(workspace));
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Workspace>> spare_;
};

SpareWorkspaces& Spares() {
  static SpareWorkspaces spares;
  return spares;
}

// The band packed in one buffer and deflated in one call.
void WholeBand(int first, int last, bool final, const LineFormat& format, const LineDrawer& draw,
               Band& band) {
  std::unique_ptr<Workspace> workspace = Spares().Take();
  if (workspace->compressor == nullptr) {
    band.ok = false;
    band.error = "cannot start the compressor";
    return;
  }
  const std::size_t bytes = std::size_t(last - first) * LineBytes(format.width, format.bitDepth);
  std::vector<uint8_t> colours = LineColours(format);
  uint8_t* packed = workspace->packed.Holding(bytes);
  if (!PackLines(first, last, format, draw, colours, packed)) {
    band.ok = false;
    band.error = "interrupted";
  } else {
    band.adler = libdeflate_adler32(band.adler, packed, bytes);
    band.rawBytes = bytes;
    const std::size_t room = libdeflate_deflate_compress_bound(workspace->compressor, bytes);
    uint8_t* deflated = workspace->deflated.Holding(room);
    const std::size_t made =
        libdeflate_deflate_compress(workspace->compressor, packed, bytes, deflated, room);
    band.deflated.assign(deflated, deflated + made);
    if (made == 0 || (!final && !OpenEnd(band.deflated))) {
      band.ok = false;
      band.error = "cannot compress the picture";
    }
  }
  Spares().Give(std::move(workspace));
}
#endif

void DeflateBand(int first, int last, bool final, const LineFormat& format, PngPacking packing,
                 const LineDrawer& draw, Band& band) {
#if TESSERA_LIBDEFLATE
  if (packing == PngPacking::kFast) return WholeBand(first, last, final, format, draw, band);
#endif
  ZlibBand(first, last, final, format, packing, draw, band);
}

int BandLines(const LineFormat& format, PngPacking packing) {
  if (packing != PngPacking::kFast) return kBandLines;
  const std::size_t lineBytes = LineBytes(format.width, format.bitDepth);
  return int(std::max<std::size_t>(kBandLines, kFastBandBytes / lineBytes));
}

struct Bytes {
  const uint8_t* data;
  std::size_t size;
};

bool IsPngStart(int fd) {
  uint8_t start[sizeof kSignature];
  std::size_t done = 0;
  while (done < sizeof start) {
    const ssize_t got = ::pread(fd, start + done, sizeof start - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return std::memcmp(start, kSignature, sizeof start) == 0;
}

// The file and its chunks; an unfinished file is removed.
class PngFile {
 public:
  ~PngFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    RemoveUnfinished();
  }

  // Opens the target without following a link at its name; a regular file there must be an
  // empty one or a PNG, and none of the inputs, before it is cut to nothing.
  bool Open(const PngTarget& target, std::string& error) {
    const int fd = ::openat(target.directory, target.name.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
      error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
      return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (S_ISREG(info.st_mode)) {
      std::string refusal;
      if (target.isInput && target.isInput(info.st_dev, info.st_ino)) {
        refusal = "one of the pieces, not replaced";
      } else if (info.st_size > 0 && !IsPngStart(fd)) {
        refusal = "not a PNG file, not replaced";
      } else if (::ftruncate(fd, 0) != 0) {
        refusal = std::strerror(errno);
      }
      if (!refusal.empty()) {
        error = refusal;
        ::close(fd);
        return false;
      }
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    directory_ = target.directory;
    name_ = target.name;
    regular_ = S_ISREG(info.st_mode);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return Write(kSignature, sizeof kSignature, error);
  }

  // A chunk whose data is the pieces one after another.
  bool Chunk(const char* type, std::initializer_list<Bytes> pieces, std::string& error) {
    std::size_t size = 0;
    for (const Bytes& piece : pieces) size += piece.size;
    uint8_t head[8];
    PutBig32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    for (const Bytes& piece : pieces) {
      if (piece.size > 0) crc = crc32(crc, piece.data, uInt(piece.size));
    }
    uint8_t tail[4];
    PutBig32(tail, uint32_t(crc));
    if (!Write(head, sizeof head, error)) return false;
    for (const Bytes& piece : pieces) {
      if (!Write(piece.data, piece.size, error)) return false;
    }
    return Write(tail, sizeof tail, error);
  }

  bool Close(std::string& error) {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
      error = std::strerror(errno);
      RemoveUnfinished();
      return false;
    }
    return true;
  }

 private:
  // Only the file this wrote goes: a picture written to a device leaves the device in place,
  // and a file put at the name since is not touched.
  void RemoveUnfinished() const {
    struct stat info {};
    if (regular_ && ::fstatat(directory_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_dev == device_ && info.st_ino == inode_) {
      ::unlinkat(directory_, name_.c_str(), 0);
    }
  }

  bool Write(const uint8_t* data, std::size_t size, std::string& error) {
    if (size == 0 || std::fwrite(data, 1, size, file_) == size) return true;
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }

  std::FILE* file_ = nullptr;
  int directory_ = AT_FDCWD;
  std::string name_;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// A picture whose colour number n, bitDepth bits wide, shows colours[n]; no colours and a
// depth of 24 for RGB.
struct Palette {
  const pc::Rgb* colours;
  std::size_t count;
  int bitDepth;
  const std::array<uint8_t, 16>* renumber = nullptr;
  const NibbleDrawer* nibbles = nullptr;
};

bool WriteIndexedPng(const PngTarget& target, int width, int height, const Palette& palette,
                     PngPacking packing, int threads, const LineDrawer& draw, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "an empty picture";
    return false;
  }
  PngFile file;
  if (!file.Open(target, error)) return false;
  const bool rgb = palette.bitDepth == kRgbBits;
  uint8_t header[13] = {};
  PutBig32(header, uint32_t(width));
  PutBig32(header + 4, uint32_t(height));
  header[8] = uint8_t(rgb ? 8 : palette.bitDepth);
  header[9] = rgb ? kColourTypeRgb : kColourTypePalette;  // the other methods stay 0
  std::array<uint8_t, 16 * 3> entries{};
  for (std::size_t c = 0; c < palette.count; ++c) {
    entries[c * 3] = palette.colours[c].r;
    entries[c * 3 + 1] = palette.colours[c].g;
    entries[c * 3 + 2] = palette.colours[c].b;
  }
  if (!file.Chunk("IHDR", {{header, sizeof header}}, error) ||
      (!rgb && !file.Chunk("PLTE", {{entries.data(), palette.count * 3}}, error))) {
    return false;
  }

  const LineFormat format{width, palette.bitDepth, palette.renumber, palette.nibbles};
  const int bandLines = BandLines(format, packing);
  const int bands = (height + bandLines - 1) / bandLines;
  const int atOnce = std::max(1, std::min(threads, bands));
  uLong adler = 1;
  std::vector<Band> round(std::size_t(atOnce), Band{});
  for (int firstBand = 0; firstBand < bands; firstBand += atOnce) {
    const int count = std::min(atOnce, bands - firstBand);
    auto deflateOne = [&](int i) {
      const int band = firstBand + i;
      const int first = band * bandLines;
      const int last = std::min(height, first + bandLines);
      round[std::size_t(i)] = Band{};
      DeflateBand(first, last, band + 1 == bands, format, packing, draw, round[std::size_t(i)]);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < count; ++i) {
      try {
        helpers.emplace_back(deflateOne, i);
      } catch (const std::system_error&) {
        deflateOne(i);  // no thread to spare: this one does the band
      }
    }
    deflateOne(0);
    for (std::thread& helper : helpers) helper.join();
    for (int i = 0; i < count; ++i) {
      const Band& band = round[std::size_t(i)];
      if (!band.ok) {
        error = band.error;
        return false;
      }
      adler = adler32_combine(adler, band.adler, z_off_t(band.rawBytes));
      // The zlib header goes in front of the first band, the checksum behind the last.
      const bool first = firstBand + i == 0;
      const bool last = firstBand + i + 1 == bands;
      uint8_t check[4];
      PutBig32(check, uint32_t(adler));
      if (!file.Chunk("IDAT",
                      {{kZlibHeader, first ? sizeof kZlibHeader : 0},
                       {band.deflated.data(), band.deflated.size()},
                       {check, last ? sizeof check : 0}},
                      error)) {
        return false;
      }
    }
  }
  return file.Chunk("IEND", {}, error) && file.Close(error);
}

}  // namespace

bool WritePalettePng(const PngTarget& target, int width, int height, const pc::Colours& colours,
                     PngPacking packing, int threads, const LineDrawer& draw, std::string& error,
                     uint16_t used, const NibbleDrawer* nibbles) {
  if (used == 0) {
    return WriteIndexedPng(target, width, height,
                           {colours.data(), colours.size(), 4, nullptr, nibbles}, packing, threads,
                           draw, error);
  }
  // The colours shown, in their order: fewer numbers in fewer bits.
  std::array<uint8_t, 16> renumber{};
  pc::Colours shown{};
  std::size_t count = 0;
  for (std::size_t c = 0; c < 16; ++c) {
    if ((used >> c & 1) == 0) continue;
    renumber[c] = uint8_t(count);
    shown[count++] = colours[c];
  }
  const int bitDepth = count <= 2 ? 1 : count <= 4 ? 2 : 4;
  return WriteIndexedPng(target, width, height, {shown.data(), count, bitDepth, &renumber, nibbles},
                         packing, threads, draw, error);
}

bool WriteTrueColourPng(const PngTarget& target, int width, int height, int threads,
                        const LineDrawer& draw, std::string& error) {
  return WriteIndexedPng(target, width, height, {nullptr, 0, kRgbBits}, PngPacking::kFast, threads,
                         draw, error);
}

bool WritePng(const std::string& path, const uint8_t* colours, int width, int height,
              const pc::Colours& palette, std::string& error) {
  // The colours shown, numbered afresh from the commonest down (the older number first among
  // equals): number 0 is then the background, whose bytes run on through each line's filter byte.
  const std::size_t pixels = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
  std::array<std::size_t, 16> shown{};
  for (std::size_t i = 0; i < pixels; ++i) ++shown[colours[i] & 0x0F];
  std::array<uint8_t, 16> byUse{};
  for (std::size_t c = 0; c < byUse.size(); ++c) byUse[c] = uint8_t(c);
  std::stable_sort(byUse.begin(), byUse.end(),
                   [&](uint8_t a, uint8_t b) { return shown[a] > shown[b]; });
  std::array<uint8_t, 16> renumber{};
  pc::Colours used{};
  std::size_t count = 0;
  for (const uint8_t c : byUse) {
    if (shown[c] == 0) break;
    renumber[c] = uint8_t(count);
    used[count++] = palette[c];
  }
  const int bitDepth = count <= 2 ? 1 : count <= 4 ? 2 : 4;
  const auto draw = [&](int y, uint8_t* line) {
    const uint8_t* row = colours + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) line[x] = renumber[row[x] & 0x0F];
    return true;
  };
  return WriteIndexedPng({AT_FDCWD, path, {}, path}, width, height,
                         {used.data(), std::max<std::size_t>(count, 1), bitDepth},
                         PngPacking::kSmall, 1, draw, error);
}

}  // namespace host
