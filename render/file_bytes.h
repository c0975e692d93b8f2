#pragma once
// A piece's bytes: a host file as a byte source like an archive member, and bytes at a place
// in either, read however many calls it takes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/archive.h"

namespace host {

// A host file's bytes, read where they lie. A read that fails keeps the host's error.
class HostFileBytes final : public pc::ByteSource {
 public:
  HostFileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~HostFileBytes() override;
  HostFileBytes(const HostFileBytes&) = delete;
  HostFileBytes& operator=(const HostFileBytes&) = delete;

  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) override;
  int Error() const { return error_; }

 private:
  int fd_;
  uint64_t size_;
  int error_ = 0;
};

// A regular host file opened for reading, without blocking (a pipe named as a piece is refused
// rather than waited on); false with the reason.
bool OpenHostFile(const std::string& path, std::unique_ptr<pc::ByteSource>& bytes,
                  std::string& error);

// The host's error behind a failed read of a piece's bytes.
int ReadErrorOf(const pc::ByteSource& bytes);

// Up to `count` bytes from `offset`: fewer where the bytes end. False with errno's value in
// `error` when a read fails.
bool ReadAt(pc::ByteSource& source, uint64_t offset, uint64_t count, std::vector<uint8_t>& bytes,
            int& error);

// The last bytes that a SAUCE record and its comments may take.
bool ReadSauceTail(pc::ByteSource& source, std::vector<uint8_t>& tail, int& error);

}  // namespace host
