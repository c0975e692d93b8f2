#pragma once
// The run-time library's files: text files and untyped files, over the DOS handles that the
// DOS layer opens. Every call gives a DOS status or one of the run-time library's I/O
// statuses (100-105).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/dos/dos.h"
#include "pc/runtime/io_status.h"

namespace pc {

// A text file as the run-time library reads and writes it: writes go through a 128-byte
// buffer, reads through a larger one, so a whole picture takes a few host reads.
class TextFile {
 public:
  explicit TextFile(Dos& dos);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int OpenRead(std::string_view name);  // Reset
  int Create(std::string_view name);    // Rewrite: creates or truncates
  int Close();                          // flushes; 103 when not open

  // Reading: every byte, CR and LF too; 1Ah once past the end.
  uint8_t ReadChar();
  bool AtEof();        // at the physical end or before a 1Ah
  bool AtEoln();       // before a CR, or at the end of file
  void SkipLineEnd();  // the CR and one LF that follows it; nothing at the end of file
  int ReadStatus() const { return readStatus_; }  // a read error, 0 otherwise
  // The unread bytes the buffer holds, up to the first 1Ah; the next block is read when none
  // are left. Empty at the end of file. Valid until the next call on this file.
  std::string_view Buffered() {
    if (handle_ < 0 || writing_ || bufferPos_ == markPos_) return Refill();
    return {reinterpret_cast<const char*>(buffer_.get()) + bufferPos_,
            std::size_t(markPos_ - bufferPos_)};
  }
  // Takes `count` bytes of what Buffered() showed.
  void Consume(std::size_t count) { bufferPos_ += int(count); }

  // Writing, through the buffer; the status of each call.
  int Write(std::string_view text);
  int WriteLineEnd();

 private:
  int Fill();
  std::string_view Refill();  // Buffered() with nothing left in the buffer
  int Flush();
  int Peek();      // the next byte without taking it; -1 at the physical end
  bool CanRead();  // open for reading; sets the read status otherwise
  Dos& dos_;
  int handle_ = -1;
  bool writing_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  int bufferPos_ = 0;
  int bufferEnd_ = 0;
  int markPos_ = 0;  // the first 1Ah in the buffer, or bufferEnd_
  bool physicalEnd_ = false;
  int readStatus_ = 0;
};

// An untyped file with a record size: open, size in records, seek, block read, close.
class UntypedFile {
 public:
  explicit UntypedFile(Dos& dos);
  ~UntypedFile();
  UntypedFile(const UntypedFile&) = delete;
  UntypedFile& operator=(const UntypedFile&) = delete;

  int OpenRead(std::string_view name, int recordSize);
  int FileSize(int64_t& records);
  int Seek(int64_t record);
  // With done == nullptr a short read gives status 100.
  int BlockRead(void* buffer, int records, int* done);
  int Close();

 private:
  Dos& dos_;
  int handle_ = -1;
  int recordSize_ = 128;
};

}  // namespace pc
