#pragma once
// The files DOS has open, by the handles it gives the program: a host file (a descriptor only
// DOS holds) or an archive member (what its bytes are read from). Reads, writes, seeks and
// sizes as the DOS file functions make them; every call gives a DOS status.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/archive.h"

namespace pc {

// 0 to 4 are the standard devices: a file's handle is the lowest free one from here up.
constexpr int kFirstFileHandle = 5;

struct OpenFile {
  int fd = -1;                         // a host file, or
  std::unique_ptr<ByteSource> member;  // an archive member, read at `position`
  uint64_t position = 0;
  bool writing = false;
  std::string directory;  // of a file written: its listing is looked at afresh once closed

  // What DOS does with the file. A read or write may move fewer bytes than asked: a read at
  // the end of the file, a write to a full disk.
  int Read(void* buffer, size_t bytes, size_t& done);
  int Write(const void* buffer, size_t bytes, size_t& done);
  int Seek(int64_t to);  // past the end is allowed, before the start not
  int Size(uint64_t& size) const;
  int Close();
};

class HandleTable {
 public:
  HandleTable() = default;
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  int Add(OpenFile file);
  OpenFile* Find(int handle);
  // Takes a file out of the table; its handle is free again.
  std::optional<OpenFile> Take(int handle);

 private:
  std::vector<std::optional<OpenFile>> files_;  // by handle, less kFirstFileHandle
};

}  // namespace pc
