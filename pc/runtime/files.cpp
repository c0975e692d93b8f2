// Text and untyped files as the run-time library keeps them, over DOS handles (so every name
// goes through DOS's look-up and its drive checks, and every byte through its file functions).
#include "pc/runtime/files.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pc/control_chars.h"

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

}  // namespace

// --- TextFile -------------------------------------------------------------------------------

// The buffer is left uninitialised, as make_unique_for_overwrite would leave it (which the web
// build's standard library does not have yet).
TextFile::TextFile(Dos& dos) : dos_(dos), buffer_(new uint8_t[kReadBufferBytes]) {}

TextFile::~TextFile() {
  if (handle_ >= 0) Close();
}

int TextFile::OpenRead(std::string_view name) {
  if (handle_ >= 0) Close();  // a reset of an open file starts it afresh
  const int status = dos_.OpenForReading(name, handle_);
  writing_ = false;
  bufferPos_ = 0;
  bufferEnd_ = 0;
  markPos_ = 0;
  physicalEnd_ = false;
  readStatus_ = 0;
  return status;
}

int TextFile::Create(std::string_view name) {
  if (handle_ >= 0) Close();
  const int status = dos_.CreateForWriting(name, handle_);
  writing_ = true;
  bufferPos_ = 0;
  bufferEnd_ = 0;
  return status;
}

int TextFile::Close() {
  if (handle_ < 0) return kIoFileNotOpen;
  const int status = writing_ ? Flush() : kDosOk;
  const int closed = dos_.Close(handle_);
  handle_ = -1;
  return status != kDosOk ? status : closed;
}

int TextFile::Fill() {
  dos_.HonourForcedEnd();
  bufferPos_ = 0;
  bufferEnd_ = 0;
  markPos_ = 0;
  size_t n = 0;
  if (const int status = dos_.Read(handle_, buffer_.get(), kReadBufferBytes, n)) {
    // A read error ends the file where it happened.
    readStatus_ = status;
    physicalEnd_ = true;
    return readStatus_;
  }
  if (n == 0) physicalEnd_ = true;
  bufferEnd_ = int(n);
  const void* mark = std::memchr(buffer_.get(), kEndOfFileMark, n);
  markPos_ = mark == nullptr ? bufferEnd_ : int(static_cast<const uint8_t*>(mark) - buffer_.get());
  return kDosOk;
}

int TextFile::Peek() {
  if (bufferPos_ == bufferEnd_ && !physicalEnd_) Fill();
  return bufferPos_ == bufferEnd_ ? -1 : buffer_[bufferPos_];
}

bool TextFile::CanRead() {
  if (handle_ < 0) {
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
  const size_t wanted = size_t(bufferPos_);
  size_t done = 0;
  int status = wanted == 0 ? kDosOk : dos_.Write(handle_, buffer_.get(), wanted, done);
  // DOS writes short to a full disk: the run-time library's write error.
  if (status == kDosOk && done < wanted) status = kIoDiskWriteError;
  bufferPos_ = 0;
  return status;
}

int TextFile::Write(std::string_view text) {
  if (handle_ < 0) return kIoFileNotOpen;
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
  if (handle_ >= 0) Close();
}

int UntypedFile::OpenRead(std::string_view name, int recordSize) {
  if (handle_ >= 0) Close();
  recordSize_ = std::max(recordSize, 1);
  // Read-only on purpose: read-only files and media still show what they hold.
  return dos_.OpenForReading(name, handle_);
}

int UntypedFile::FileSize(int64_t& records) {
  records = 0;
  if (handle_ < 0) return kIoFileNotOpen;
  uint64_t bytes = 0;
  if (const int status = dos_.FileSize(handle_, bytes)) return status;
  records = int64_t(bytes / uint64_t(recordSize_));
  return kDosOk;
}

int UntypedFile::Seek(int64_t record) {
  if (handle_ < 0) return kIoFileNotOpen;
  // A position DOS cannot seek to is refused before it is asked, as the host refused it.
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / recordSize_) {
    return kDosAccessDenied;
  }
  return dos_.Seek(handle_, record * recordSize_);
}

int UntypedFile::BlockRead(void* buffer, int records, int* done) {
  if (done != nullptr) *done = 0;
  if (handle_ < 0) return kIoFileNotOpen;
  if (records <= 0) return kDosOk;
  dos_.HonourForcedEnd();
  const size_t wanted = size_t(records) * size_t(recordSize_);
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  int status = kDosOk;
  while (got < wanted) {
    size_t n = 0;
    status = dos_.Read(handle_, bytes + got, wanted - got, n);
    if (status != kDosOk || n == 0) break;
    got += n;
  }
  if (done != nullptr) *done = int(got / size_t(recordSize_));
  if (status != kDosOk) return status;
  // Without a count, fewer records than asked for is the run-time library's short read.
  if (done == nullptr && got < wanted) return kIoDiskReadError;
  return kDosOk;
}

int UntypedFile::Close() {
  if (handle_ < 0) return kIoFileNotOpen;
  const int status = dos_.Close(handle_);
  handle_ = -1;
  return status;
}

}  // namespace pc
