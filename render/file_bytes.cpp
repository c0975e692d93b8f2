#include "render/file_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "render/formats/sauce.h"

namespace host {

bool ReadAt(int fd, uint64_t offset, uint64_t count, std::vector<uint8_t>& bytes, int& error) {
  bytes.resize(std::size_t(count));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) break;
    done += std::size_t(got);
  }
  bytes.resize(done);
  return true;
}

bool ReadSauceTail(int fd, uint64_t size, std::vector<uint8_t>& tail, int& error) {
  const uint64_t count = std::min<uint64_t>(size, formats::kSauceTailBytes);
  return ReadAt(fd, size - count, count, tail, error);
}

}  // namespace host
