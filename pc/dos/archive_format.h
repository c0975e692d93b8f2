#pragma once
// The reader of archive formats, apart from the rest of DOS: it brings libarchive and what
// that pulls in (XML, ICU, the compressors), so a program links it only when it is built in
// (the web page, the tests) and otherwise loads it, as a module, the first time a file bears
// an archive's mark. DOS sees only this interface; who finds the reader is the host's say.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc {

// What one step through an archive's headers gave.
enum class Header {
  kEntry,    // a header was read
  kSkipped,  // a header that cannot be read, after which the next may be
  kEnd,      // the end, or damage that ends the archive
};

// One header, as far as DOS uses it. `path` lives until the next step.
struct ArchiveEntry {
  enum class Kind { kFile, kFolder, kOther };
  Kind kind = Kind::kOther;
  bool hardlink = false;  // no data of its own
  const char* path = nullptr;
  bool encrypted = false;
  bool sizeKnown = false;
  uint64_t size = 0;
  // Where the member's bytes lie in the archive's file as they are (a tar member, a zip member
  // stored), or -1 when they must be read through the reader.
  int64_t storedAt = -1;
  // The CRC-32 those bytes must have when `crcKnown` (a zip member): nothing else checks them.
  bool crcKnown = false;
  uint32_t crc = 0;
};

// One pass through an archive read from a descriptor the caller keeps open.
class ArchiveStream {
 public:
  virtual ~ArchiveStream() = default;
  virtual Header Next(ArchiveEntry& entry) = 0;
  // The member at hand's next bytes: how many, 0 at its end, below 0 for a fault.
  virtual int64_t ReadData(void* buffer, size_t bytes) = 0;
  // True when passing a member decompresses it (its members may share one stream).
  virtual bool MaySharePassing() const = 0;
};

struct ArchiveFormats {
  // Reads the archive in `fd` (of `size` bytes) through reads that ask `stop` first; nullptr
  // when it is no archive of the formats read.
  std::unique_ptr<ArchiveStream> (*open)(int fd, int64_t size, const std::atomic<bool>* stop);
};

// The reader built into this program, set before main() by the code that links it in.
void LinkArchiveFormats(const ArchiveFormats* formats);
// How to find the reader when none is built in (the host's loader); asked once.
void SetArchiveFormatsLoader(const ArchiveFormats* (*load)());
// The reader, found at the first call; nullptr when there is none to be had.
const ArchiveFormats* FindArchiveFormats();

}  // namespace pc

// The reader's one entry point, in the module and where it is linked in.
extern "C" const pc::ArchiveFormats* TesseraArchiveFormats();
