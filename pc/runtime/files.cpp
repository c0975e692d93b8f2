// Text and untyped files as the run-time library keeps them, over host descriptors that the
// DOS layer opens (so every name goes through its look-up and its drive checks).
#include "pc/runtime/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "pc/control_chars.h"
#include "pc/dos/errors.h"

namespace pc {
namespace {

using control::kCarriageReturn;
using control::kLineFeed;
constexpr uint8_t kEndOfFileMark = control::kEndOfFile;
constexpr std::string_view kLineEnd = "\r\n";
// Writes keep the run-time library's 128-byte buffer, so a full disk shows where it did; reads
// take a block at a time, a few host reads for a whole picture.
constexpr int kWriteBufferBytes = 128;
constexpr int kReadBufferBytes = 32 * 1024;

ssize_t ReadRetrying(int fd, void* buffer, size_t bytes) {
  ssize_t n;
  do {
    n = read(fd, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

// --- TextFile -------------------------------------------------------------------------------

// The buffer is left uninitialised, as make_unique_for_overwrite would leave it (which the web
// build's standard library does not have yet).
TextFile::TextFile(Dos& dos) : dos_(dos), buffer_(new uint8_t[kReadBufferBytes]) {}

TextFile::~TextFile() {
  if (fd_ >= 0) Close();
}

int TextFile::OpenRead(std::string_view name) {
  if (fd_ >= 0) Close();  // a reset of an open file starts it afresh
  const int status = dos_.OpenForReading(name, fd_);
  writing_ = false;
  bufferPos_ = 0;
  bufferEnd_ = 0;
  markPos_ = 0;
  physicalEnd_ = false;
  readStatus_ = 0;
  return status;
}

int TextFile::Create(std::string_view name) {
  if (fd_ >= 0) Close();
  const int status = dos_.CreateForWriting(name, fd_);
  writing_ = true;
  bufferPos_ = 0;
  bufferEnd_ = 0;
  return status;
}

int TextFile::Close() {
  if (fd_ < 0) return kIoFileNotOpen;
  int status = kDosOk;
  if (writing_) {
    status = Flush();
    dos_.NoteWritten(fd_);
  }
  dos_.NoteClosed(fd_);
  if (close(fd_) != 0 && status == kDosOk) status = DosStatusOfErrno(errno);
  fd_ = -1;
  return status;
}

int TextFile::Fill() {
  dos_.HonourForcedEnd();
  bufferPos_ = 0;
  bufferEnd_ = 0;
  markPos_ = 0;
  const ssize_t n = ReadRetrying(fd_, buffer_.get(), kReadBufferBytes);
  if (n < 0) {
    // A read error ends the file where it happened.
    readStatus_ = DosStatusOfErrno(errno);
    physicalEnd_ = true;
    return readStatus_;
  }
  if (n == 0) physicalEnd_ = true;
  bufferEnd_ = int(n);
  const void* mark = std::memchr(buffer_.get(), kEndOfFileMark, size_t(n));
  markPos_ = mark == nullptr ? bufferEnd_ : int(static_cast<const uint8_t*>(mark) - buffer_.get());
  return kDosOk;
}

int TextFile::Peek() {
  if (bufferPos_ == bufferEnd_ && !physicalEnd_) Fill();
  return bufferPos_ == bufferEnd_ ? -1 : buffer_[bufferPos_];
}

bool TextFile::CanRead() {
  if (fd_ < 0) {
    readStatus_ = kIoFileNotOpen;
    return false;
  }
  if (writing_) {
    readStatus_ = kIoFileNotOpenForInput;
    return false;
  }
  return true;
}

uint8_t TextFile::ReadChar() {
  if (!CanRead()) return kEndOfFileMark;
  const int next = Peek();
  // At the end, and at a Ctrl-Z, which is never passed: the bytes after it stay unread.
  if (next < 0 || next == kEndOfFileMark) return kEndOfFileMark;
  ++bufferPos_;
  return uint8_t(next);
}

std::string_view TextFile::Refill() {
  if (!CanRead()) return {};
  if (bufferPos_ == bufferEnd_ && !physicalEnd_) Fill();
  return {reinterpret_cast<const char*>(buffer_.get()) + bufferPos_, size_t(markPos_ - bufferPos_)};
}

bool TextFile::AtEof() {
  if (!CanRead()) return true;
  const int next = Peek();
  return next < 0 || next == kEndOfFileMark;
}

bool TextFile::AtEoln() {
  if (!CanRead()) return true;
  const int next = Peek();
  return next < 0 || next == kEndOfFileMark || next == kCarriageReturn;
}

void TextFile::SkipLineEnd() {
  if (!CanRead()) return;
  for (;;) {
    const int next = Peek();
    if (next < 0 || next == kEndOfFileMark) return;
    ++bufferPos_;
    if (next == kCarriageReturn) {
      if (Peek() == kLineFeed) ++bufferPos_;  // one LF, only right after the CR
      return;
    }
  }
}

int TextFile::Flush() {
  int status = kDosOk;
  int done = 0;
  while (done < bufferPos_) {
    const ssize_t n = write(fd_, buffer_.get() + done, size_t(bufferPos_ - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = DosStatusOfErrno(errno);
      break;
    }
    if (n == 0) {
      status = kIoDiskWriteError;
      break;
    }
    done += int(n);
  }
  bufferPos_ = 0;
  return status;
}

int TextFile::Write(std::string_view text) {
  if (fd_ < 0) return kIoFileNotOpen;
  if (!writing_) return kIoFileNotOpenForOutput;
  while (!text.empty()) {
    const size_t room = size_t(kWriteBufferBytes - bufferPos_);
    const size_t take = std::min(room, text.size());
    std::memcpy(buffer_.get() + bufferPos_, text.data(), take);
    bufferPos_ += int(take);
    text.remove_prefix(take);
    if (bufferPos_ == kWriteBufferBytes) {
      if (const int status = Flush()) return status;  // a full disk shows at the full buffer
    }
  }
  return kDosOk;
}

int TextFile::WriteLineEnd() {
  return Write(kLineEnd);
}

// --- UntypedFile ----------------------------------------------------------------------------

UntypedFile::UntypedFile(Dos& dos) : dos_(dos) {}

UntypedFile::~UntypedFile() {
  if (fd_ >= 0) Close();
}

int UntypedFile::OpenRead(std::string_view name, int recordSize) {
  if (fd_ >= 0) Close();
  recordSize_ = std::max(recordSize, 1);
  // Read-only on purpose: read-only files and media still show what they hold.
  return dos_.OpenForReading(name, fd_);
}

int UntypedFile::FileSize(int64_t& records) {
  records = 0;
  if (fd_ < 0) return kIoFileNotOpen;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return DosStatusOfErrno(errno);
  records = int64_t(st.st_size) / recordSize_;
  return kDosOk;
}

int UntypedFile::Seek(int64_t record) {
  if (fd_ < 0) return kIoFileNotOpen;
  if (record < 0 || record > std::numeric_limits<off_t>::max() / recordSize_) {
    return DosStatusOfErrno(EINVAL);
  }
  if (lseek(fd_, off_t(record * recordSize_), SEEK_SET) < 0) return DosStatusOfErrno(errno);
  return kDosOk;
}

int UntypedFile::BlockRead(void* buffer, int records, int* done) {
  if (done != nullptr) *done = 0;
  if (fd_ < 0) return kIoFileNotOpen;
  if (records <= 0) return kDosOk;
  dos_.HonourForcedEnd();
  const size_t wanted = size_t(records) * size_t(recordSize_);
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  int status = kDosOk;
  while (got < wanted) {
    const ssize_t n = ReadRetrying(fd_, bytes + got, wanted - got);
    if (n < 0) {
      status = DosStatusOfErrno(errno);
      break;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  if (done != nullptr) *done = int(got / size_t(recordSize_));
  if (status != kDosOk) return status;
  // Without a count, fewer records than asked for is the run-time library's short read.
  if (done == nullptr && got < wanted) return kIoDiskReadError;
  return kDosOk;
}

int UntypedFile::Close() {
  if (fd_ < 0) return kIoFileNotOpen;
  dos_.NoteClosed(fd_);
  const int status = close(fd_) == 0 ? kDosOk : DosStatusOfErrno(errno);
  fd_ = -1;
  return status;
}

}  // namespace pc
