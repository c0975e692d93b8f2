// The archive formats through libarchive, with the formats that art packs come in (not cpio,
// whose two-byte mark a piece of art could begin with). No compression filter is enabled: none
// could start another program, and a compressed stream cannot hide a bomb in front of the
// headers. The file is read through callbacks that ask `stop` first, so a forced end makes
// every call into the reader give up at its next read.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pc/dos/archive_format.h"

namespace pc {
namespace {

constexpr size_t kReadBlockBytes = 8192;

Header HeaderOf(int code) {
  switch (code) {
    case ARCHIVE_OK:
    case ARCHIVE_WARN:
      return Header::kEntry;
    case ARCHIVE_FAILED:
    case ARCHIVE_RETRY:
      return Header::kSkipped;
    default:
      return Header::kEnd;
  }
}

class LibarchiveStream final : public ArchiveStream {
 public:
  LibarchiveStream(int fd, int64_t size, const std::atomic<bool>* stop)
      : fd_(fd), size_(size), stop_(stop), block_(kReadBlockBytes) {}
  ~LibarchiveStream() override {
    if (archive_ != nullptr) archive_read_free(archive_);
  }
  LibarchiveStream(const LibarchiveStream&) = delete;
  LibarchiveStream& operator=(const LibarchiveStream&) = delete;

  bool Open() {
    archive_ = archive_read_new();
    if (archive_ == nullptr) return false;
    archive_read_support_format_zip(archive_);
    archive_read_support_format_7zip(archive_);
    archive_read_support_format_rar(archive_);
    archive_read_support_format_rar5(archive_);
    archive_read_support_format_lha(archive_);
    archive_read_support_format_tar(archive_);
    archive_read_support_format_cab(archive_);
    archive_read_support_format_iso9660(archive_);
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, ReadBlock);
    archive_read_set_skip_callback(archive_, Skip);
    archive_read_set_seek_callback(archive_, Seek);
    return archive_read_open1(archive_) == ARCHIVE_OK;
  }

  Header Next(ArchiveEntry& entry) override {
    struct archive_entry* header = nullptr;
    const Header step = HeaderOf(archive_read_next_header(archive_, &header));
    entry = {};
    if (step != Header::kEntry) return step;
    entry.hardlink = archive_entry_hardlink(header) != nullptr;
    const mode_t type = archive_entry_filetype(header);
    entry.kind = type == AE_IFDIR   ? ArchiveEntry::Kind::kFolder
                 : type == AE_IFREG ? ArchiveEntry::Kind::kFile
                                    : ArchiveEntry::Kind::kOther;
    entry.path = archive_entry_pathname_utf8(header);
    if (entry.path == nullptr) entry.path = archive_entry_pathname(header);  // the bytes as stored
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    entry.sizeKnown = archive_entry_size_is_set(header) != 0;
    entry.size =
        entry.sizeKnown ? uint64_t(std::max<la_int64_t>(archive_entry_size(header), 0)) : 0;
    if (entry.kind == ArchiveEntry::Kind::kFile && !entry.hardlink && !entry.encrypted &&
        entry.sizeKnown && archive_entry_sparse_count(header) == 0) {
      // What the format consumed of the file: its header, up to the member's first byte.
      const int64_t dataAt = archive_filter_bytes(archive_, 0);
      const int format = archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK;
      if (format == ARCHIVE_FORMAT_TAR) entry.storedAt = dataAt;
      if (format == ARCHIVE_FORMAT_ZIP && StoredZipMember(entry.size, dataAt, entry.crc)) {
        entry.storedAt = dataAt;
        entry.crcKnown = true;
      }
    }
    return step;
  }

  int64_t ReadData(void* buffer, size_t bytes) override {
    return archive_read_data(archive_, buffer, bytes);
  }

  bool MaySharePassing() const override {
    switch (archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) {
      case ARCHIVE_FORMAT_7ZIP:
      case ARCHIVE_FORMAT_RAR:
      case ARCHIVE_FORMAT_RAR_V5:
      case ARCHIVE_FORMAT_CAB:
        return true;
      default:
        return false;
    }
  }

 private:
  static uint32_t Little(const unsigned char* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
  }

  // A zip member stored as it is, by its local header read again where libarchive began the
  // header: taken only when that header is one, says method 0, no encryption, no sizes left to a
  // data descriptor and none to zip64, the size libarchive gave, and ends where libarchive
  // stands. Anything else is read through libarchive, which checks it. Gives the CRC the bytes
  // must have, which the reader of the placed bytes checks when it reads them whole.
  bool StoredZipMember(uint64_t size, int64_t dataAt, uint32_t& crc) const {
    constexpr int kLocalHeaderBytes = 30;
    constexpr uint32_t kEncrypted = 0x1, kSizesAfter = 0x8, kStrongEncryption = 0x40;
    constexpr uint32_t kZip64Size = 0xFFFFFFFF;
    const int64_t at = archive_read_header_position(archive_);
    unsigned char local[kLocalHeaderBytes];
    if (at < 0 || pread(fd_, local, sizeof local, off_t(at)) != ssize_t(sizeof local) ||
        Little(local, 4) != 0x04034b50) {
      return false;
    }
    const uint32_t flags = Little(local + 6, 2);
    const uint32_t method = Little(local + 8, 2);
    const uint32_t packed = Little(local + 18, 4);
    const uint32_t unpacked = Little(local + 22, 4);
    const int64_t dataFrom =
        at + kLocalHeaderBytes + int64_t(Little(local + 26, 2)) + int64_t(Little(local + 28, 2));
    if ((flags & (kEncrypted | kSizesAfter | kStrongEncryption)) != 0 || method != 0 ||
        packed != unpacked || unpacked == kZip64Size || unpacked != size || dataFrom != dataAt) {
      return false;
    }
    crc = Little(local + 14, 4);
    return true;
  }

  bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  static bool Refused(struct archive* a, const LibarchiveStream& stream) {
    if (!stream.Stopped()) return false;
    archive_set_error(a, EINTR, "the run is ending");
    return true;
  }

  static la_ssize_t ReadBlock(struct archive* a, void* self, const void** buffer) {
    auto& stream = *static_cast<LibarchiveStream*>(self);
    if (Refused(a, stream)) return ARCHIVE_FATAL;
    ssize_t got;
    do {
      got = pread(stream.fd_, stream.block_.data(), stream.block_.size(), off_t(stream.position_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      archive_set_error(a, errno, "cannot read the archive");
      return ARCHIVE_FATAL;
    }
    stream.position_ += got;
    *buffer = stream.block_.data();
    return got;
  }

  // Whole blocks only, as a descriptor's reader skips; libarchive reads the rest.
  static la_int64_t Skip(struct archive* a, void* self, la_int64_t request) {
    auto& stream = *static_cast<LibarchiveStream*>(self);
    if (Refused(a, stream) || request <= 0) return 0;
    const la_int64_t skip = request / la_int64_t(kReadBlockBytes) * la_int64_t(kReadBlockBytes);
    stream.position_ += skip;
    return skip;
  }

  static la_int64_t Seek(struct archive* a, void* self, la_int64_t offset, int whence) {
    auto& stream = *static_cast<LibarchiveStream*>(self);
    if (Refused(a, stream)) return ARCHIVE_FATAL;
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? stream.position_
                                              : stream.size_;
    if (offset < -base) return ARCHIVE_FATAL;
    stream.position_ = base + offset;
    return stream.position_;
  }

  struct archive* archive_ = nullptr;
  int fd_;
  int64_t size_;
  const std::atomic<bool>* stop_;
  int64_t position_ = 0;
  std::vector<char> block_;
};

std::unique_ptr<ArchiveStream> OpenArchive(int fd, int64_t size, const std::atomic<bool>* stop) {
  auto stream = std::make_unique<LibarchiveStream>(fd, size, stop);
  if (!stream->Open()) return nullptr;
  return stream;
}

constexpr ArchiveFormats kFormats{OpenArchive};

}  // namespace
}  // namespace pc

extern "C" const pc::ArchiveFormats* TesseraArchiveFormats() {
  return &pc::kFormats;
}
