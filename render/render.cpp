// Decisions:
// - The page has room for every row the interpreter can reach: its cursor stops at row 32767,
//   so the page holds 32767 rows (5 MiB) and loading stops once the picture is that deep, as
//   the viewer's loader stops at its own row limit. Only the rows a piece touches are ever
//   backed by memory, and the file is read a block at a time, so a file of any size costs
//   the same few megabytes.
// - A piece starts from a fresh console and interpreter, as the first file of a run does:
//   nothing of one piece's parser state or saved cursor reaches the next.
// - A read error fails the piece rather than drawing what came before it, so no cut-off
//   picture passes for a whole one.
// - A SAUCE record counts when the file's last 128 bytes begin with "SAUCE"; its comment
//   block counts when it stands where the record's comment count puts it. Both are cut off
//   before reading, so they never render even without an end-of-file mark in front.
// - At most 64 MiB of a file are read. Text that deep reaches the row limit long before, so
//   only bytes that never move the text down (cursor commands, bells) can run on that far;
//   such a file fails instead of keeping a core busy for minutes.
#include "render/render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ansi/ansi.h"
#include "host/common/png_writer.h"
#include "pc/control_chars.h"
#include "pc/dos/status.h"
#include "tessera/art_pieces.h"
#include "units/console.h"
#include "units/screen_setup.h"

namespace host {
namespace {

constexpr std::size_t kSauceBytes = 128;
constexpr std::size_t kCommentIdBytes = 5;
constexpr std::size_t kCommentLineBytes = 64;
constexpr std::size_t kSauceDataType = 94;
constexpr std::size_t kSauceComments = 104;
constexpr std::size_t kSauceFlags = 105;
constexpr uint8_t kDataTypeCharacter = 1;
constexpr uint8_t kDataTypeBinaryText = 5;
constexpr uint8_t kFlagIce = 0x01;
constexpr int kLetterSpacingShift = 1;
constexpr uint8_t kLetterSpacing8 = 1;
constexpr uint8_t kLetterSpacing9 = 2;

constexpr uint16_t kRowLimit = ansi::kMaxCursorRow;
constexpr std::size_t kPageBytes = std::size_t(kRowLimit) * pc::kBytesPerRow;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr uint64_t kArtByteLimit = 64ull << 20;

bool StartsWith(const std::vector<uint8_t>& bytes, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return at + length <= bytes.size() && std::memcmp(bytes.data() + at, text, length) == 0;
}

// A host file's bytes, read where they lie. A read that fails keeps the host's error.
class HostFileBytes final : public pc::ByteSource {
 public:
  HostFileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~HostFileBytes() override { ::close(fd_); }
  HostFileBytes(const HostFileBytes&) = delete;
  HostFileBytes& operator=(const HostFileBytes&) = delete;

  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) override {
    done = 0;
    ssize_t got;
    do {
      got = ::pread(fd_, buffer, bytes, off_t(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error_ = errno;
      return pc::kDosReadFault;
    }
    done = std::size_t(got);
    return pc::kDosOk;
  }
  int Error() const { return error_; }

 private:
  int fd_;
  uint64_t size_;
  int error_ = 0;
};

// The host's error behind a failed read of a piece's bytes.
int ReadErrorOf(const pc::ByteSource& bytes) {
  const auto* file = dynamic_cast<const HostFileBytes*>(&bytes);
  return file != nullptr && file->Error() != 0 ? file->Error() : EIO;
}

// A file read as a text file, a block at a time: every byte, up to the end of the art or the
// first 1Ah. A source of the loader's pieces (tessera/art_pieces.h).
class ArtReader {
 public:
  ArtReader(pc::ByteSource& bytes, uint64_t artBytes) : bytes_(bytes), left_(artBytes) {}

  std::string_view Buffered() {
    if (pos_ == end_) Fill();
    return {reinterpret_cast<const char*>(buffer_.data()) + pos_, mark_ - pos_};
  }
  void Consume(std::size_t count) { pos_ += count; }
  int Error() const { return error_; }
  // Every byte it was allowed to read has been read.
  bool Exhausted() const { return left_ == 0 && pos_ == end_; }

 private:
  void Fill() {
    pos_ = end_ = mark_ = 0;
    if (left_ == 0) return;
    std::size_t got = 0;
    const std::size_t wanted = std::size_t(std::min<uint64_t>(left_, kReadBlock));
    if (bytes_.ReadAt(offset_, buffer_.data(), wanted, got) != pc::kDosOk) {
      error_ = ReadErrorOf(bytes_);
      left_ = 0;
      return;
    }
    if (got == 0) {
      left_ = 0;  // a file that shrank ends where it now ends
      return;
    }
    end_ = got;
    left_ -= uint64_t(got);
    offset_ += uint64_t(got);
    const void* mark = std::memchr(buffer_.data(), control::kEndOfFile, end_);
    mark_ =
        mark == nullptr ? end_ : std::size_t(static_cast<const uint8_t*>(mark) - buffer_.data());
  }

  pc::ByteSource& bytes_;
  uint64_t left_;
  uint64_t offset_ = 0;
  std::array<uint8_t, kReadBlock> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t mark_ = 0;  // the first 1Ah in the buffer, or end_
  int error_ = 0;
};

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// The last bytes of a piece, for its SAUCE record.
bool ReadTail(pc::ByteSource& bytes, std::vector<uint8_t>& tail, int& error) {
  const uint64_t size = bytes.Size();
  const uint64_t count = std::min<uint64_t>(size, kSauceTailBytes);
  tail.resize(std::size_t(count));
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (bytes.ReadAt(size - count + done, tail.data() + done, std::size_t(count) - done, got) !=
        pc::kDosOk) {
      error = ReadErrorOf(bytes);
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  tail.resize(done);
  return true;
}

}  // namespace

ArtExtent ExtentOfArt(uint64_t size, const std::vector<uint8_t>& tail) {
  ArtExtent extent;
  extent.artBytes = size;
  if (size < kSauceBytes || tail.size() < kSauceBytes) return extent;
  const std::size_t record = tail.size() - kSauceBytes;
  if (!StartsWith(tail, record, "SAUCE")) return extent;
  extent.hasSauce = true;
  extent.artBytes = size - kSauceBytes;
  const std::size_t comments = std::size_t(tail[record + kSauceComments]) * kCommentLineBytes;
  if (comments > 0 && record >= comments + kCommentIdBytes &&
      StartsWith(tail, record - comments - kCommentIdBytes, "COMNT")) {
    extent.artBytes -= comments + kCommentIdBytes;
  }
  const uint8_t dataType = tail[record + kSauceDataType];
  if (dataType == kDataTypeCharacter || dataType == kDataTypeBinaryText) {
    const uint8_t flags = tail[record + kSauceFlags];
    extent.look.ice = (flags & kFlagIce) != 0;
    const uint8_t spacing = (flags >> kLetterSpacingShift) & 3;
    if (spacing == kLetterSpacing8) extent.look.dots = 8;
    if (spacing == kLetterSpacing9) extent.look.dots = 9;
  }
  return extent;
}

PieceRenderer::PieceRenderer(const std::atomic<bool>* stop) : stop_(stop) {
  units::LoadScreenFont(machine_);
  machine_.Bus().Video().CaptureFrame(screen_);
}

int64_t FindMember(const pc::ArchiveIndex& index, const std::string& inner) {
  const std::size_t slash = inner.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? inner : inner.substr(slash + 1);
  const int64_t folder =
      index.FindFolder(slash == std::string::npos ? std::string() : inner.substr(0, slash));
  if (folder < 0 || name.empty()) return -1;
  for (const uint32_t child : index.Node(uint32_t(folder)).children) {
    if (index.Node(child).name == name) return index.Node(child).folder ? -1 : int64_t(child);
  }
  return -1;
}

namespace {

// A piece's bytes, or false with the reason.
bool OpenPiece(const PieceSource& source, std::unique_ptr<pc::ByteSource>& bytes,
               std::string& error) {
  if (source.archive == nullptr) {
    // Without blocking, so that a pipe named as a piece is refused rather than waited on.
    const int fd = ::open(source.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
      error = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
    } else {
      bytes = std::make_unique<HostFileBytes>(fd, uint64_t(info.st_size));
      return true;
    }
    ::close(fd);
    return false;
  }
  const int status = source.archive->OpenMember(source.member, bytes);
  if (status == pc::kDosOk) return true;
  if (status == pc::kDosFileNotFound) {
    error = "no such member in its archive";
  } else if (status == pc::kDosAccessDenied) {
    error = "encrypted in its archive";
  } else if (status == pc::kDosTooManyOpenFiles) {
    error = std::strerror(EMFILE);
  } else {
    error = "damaged in its archive, or larger than 64 MiB";
  }
  return false;
}

}  // namespace

bool PieceRenderer::Render(const PieceSource& source, const std::string& target,
                           const RenderChoices& choices, int threads, std::string& error) {
  rows_ = 0;
  std::unique_ptr<pc::ByteSource> bytes;
  if (!OpenPiece(source, bytes, error)) return false;
  if (bytes->Size() == 0) {
    error = "empty file";
    return false;
  }
  const uint64_t size = bytes->Size();
  std::vector<uint8_t> tail;
  int readError = 0;
  if (!ReadTail(*bytes, tail, readError)) {
    error = std::strerror(readError);
    return false;
  }
  const ArtExtent extent = ExtentOfArt(size, tail);

  const std::unique_ptr<uint8_t, FreeDeleter> page(
      static_cast<uint8_t*>(std::calloc(kPageBytes, 1)));
  if (page == nullptr) {
    error = "out of memory";
    return false;
  }
  units::Console console(machine_);
  ansi::AnsiInterpreter ansi(console, {page.get(), kPageBytes});
  ArtReader reader(*bytes, std::min(extent.artBytes, kArtByteLimit));
  // The viewer's loading, with the interpreter's own row limit in place of the viewer's.
  tessera::StartArt(console, ansi);
  tessera::FeedArt(reader, ansi, kRowLimit);
  if (reader.Error() != 0) {
    error = std::strerror(reader.Error());
    return false;
  }
  if (extent.artBytes > kArtByteLimit && ansi.DeepestRow < kRowLimit && reader.Exhausted()) {
    error = "no end in the first 64 MiB of art";
    return false;
  }
  rows_ = ansi.DeepestRow;
  if (rows_ == 0) {
    error = "nothing to draw";
    return false;
  }

  pc::TextLook look = pc::TextLook::Of(screen_);
  look.blinkMode = !choices.ice.value_or(extent.look.ice);
  look.blinkOn = true;
  look.dotsPerCell =
      choices.dots.value_or(extent.look.dots != 0 ? extent.look.dots : pc::kDotsPerCharacter);
  const int width = pc::kColumns * look.dotsPerCell;
  const uint8_t* cells = page.get();
  const std::atomic<bool>* stop = stop_;
  const auto draw = [cells, &look, stop](int y, uint8_t* colours) {
    if (stop != nullptr && *stop) return false;
    pc::DrawCellLine(cells + std::size_t(y / pc::kCellHeight) * pc::kBytesPerRow,
                     y % pc::kCellHeight, look, colours);
    return true;
  };
  if (WritePalettePng(target, width, int(rows_) * pc::kCellHeight, pc::FrameColours(screen_),
                      PngPacking::kFast, threads, draw, error)) {
    return true;
  }
  if (error != "interrupted") error = "cannot write " + target + ": " + error;
  return false;
}

}  // namespace host
