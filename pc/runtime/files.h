#pragma once
// The run-time library's files: text files and untyped files, over host descriptors that the
// DOS layer opens. Every call gives a DOS status or one of the run-time library's I/O
// statuses (100-105).
#include <cstdint>
#include <string_view>

#include "pc/dos/dos.h"
#include "pc/runtime/io_status.h"

namespace pc {

// A text file as the run-time library reads and writes it, through a 128-byte buffer.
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

  // Writing, through the buffer; the status of each call.
  int Write(std::string_view text);
  int WriteLineEnd();

 private:
  int Fill();
  int Flush();
  int Peek();      // the next byte without taking it; -1 at the physical end
  bool CanRead();  // open for reading; sets the read status otherwise
  Dos& dos_;
  int fd_ = -1;
  bool writing_ = false;
  uint8_t buffer_[128];
  int bufferPos_ = 0;
  int bufferEnd_ = 0;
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
  int fd_ = -1;
  int recordSize_ = 128;
};

}  // namespace pc
