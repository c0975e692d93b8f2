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
#include <string_view>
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
      if (format == ARCHIVE_FORMAT_ZIP &&
          StoredZipMember(archive_entry_pathname(header), entry.size, dataAt, entry.crc)) {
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

  // A zip member stored as it is, by its local header found again before the data where
  // libarchive stands (libarchive says not where that header began): a header with the member's
  // name that ends there, found within a few KiB. It is taken only when it says method 0, no
  // encryption, no sizes left to a data descriptor and none to zip64, and the size libarchive
  // gave; anything else is read through libarchive, which checks it. Gives the CRC the bytes
  // must have, which the reader of the placed bytes checks when it reads them whole.
  bool StoredZipMember(const char* path, uint64_t size, int64_t dataAt, uint32_t& crc) const {
    constexpr size_t kLocalHeaderBytes = 30;
    constexpr size_t kLookBehindBytes = 4096;
    constexpr uint32_t kEncrypted = 0x1, kSizesAfter = 0x8, kStrongEncryption = 0x40;
    constexpr uint32_t kZip64Size = 0xFFFFFFFF;
    if (path == nullptr || dataAt <= 0) return false;
    const std::string_view name(path);
    const size_t span = size_t(std::min<int64_t>(dataAt, int64_t(kLookBehindBytes)));
    std::vector<unsigned char> before(span);
    if (pread(fd_, before.data(), span, off_t(dataAt - int64_t(span))) != ssize_t(span)) {
      return false;
    }
    // The header ends with the name, then the extra field: the shortest extra field first.
    for (size_t extra = 0; kLocalHeaderBytes + name.size() + extra <= span; ++extra) {
      const unsigned char* local = before.data() + span - extra - name.size() - kLocalHeaderBytes;
      if (Little(local, 4) != 0x04034b50 || Little(local + 26, 2) != name.size() ||
          Little(local + 28, 2) != extra ||
          std::string_view(reinterpret_cast<const char*>(local) + kLocalHeaderBytes, name.size()) !=
              name) {
        continue;
      }
      const uint32_t flags = Little(local + 6, 2);
      const uint32_t unpacked = Little(local + 22, 4);
      if ((flags & (kEncrypted | kSizesAfter | kStrongEncryption)) != 0 ||
          Little(local + 8, 2) != 0 || Little(local + 18, 4) != unpacked ||
          unpacked == kZip64Size || unpacked != size) {
        return false;
      }
      crc = Little(local + 14, 4);
      return true;
    }
    return false;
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
