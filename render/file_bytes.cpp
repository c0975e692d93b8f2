/*
 * Reads a piece's bytes at any offset, from a host file or another byte source. OpenHostFile hands
 * a regular file's descriptor to a HostFileBytes, whose ReadAt does one positioned read. The free
 * ReadAt repeats such reads until it has its count or the source ends, and ReadSauceTail uses it
 * for the end of a source. A failed read leaves errno in the object, where ReadErrorOf finds it.
 */
#include "render/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dos/status.h"
#include "render/formats/sauce.h"

namespace host {

HostFileBytes::~HostFileBytes() {
  ::close(fd_);
}

int HostFileBytes::ReadAt(uint64_t offset, void* buffer, std::size_t bytes, std::size_t& done) {
  done = 0;
  ssize_t got;
  // A signal can interrupt the read before it moves a byte; that is no failure, so it is tried
  // again.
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

bool OpenHostFile(const std::string& path, std::unique_ptr<pc::ByteSource>& bytes,
                  std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // The reason is taken before the close below, which may change errno.
    error = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
  } else {
    // The object owns the descriptor from here and closes it, so this path must not reach the
    // close below.
    bytes = std::make_unique<HostFileBytes>(fd, uint64_t(info.st_size));
    return true;
  }
  ::close(fd);
  return false;
}

int ReadErrorOf(const pc::ByteSource& bytes) {
  const auto* file = dynamic_cast<const HostFileBytes*>(&bytes);
  // Sources of other kinds keep no errno, so their failures are reported as EIO.
  return file != nullptr && file->Error() != 0 ? file->Error() : EIO;
}

bool ReadAt(pc::ByteSource& source, uint64_t offset, uint64_t count, std::vector<uint8_t>& bytes,
            int& error) {
  bytes.resize(std::size_t(count));
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (source.ReadAt(offset + done, bytes.data() + done, bytes.size() - done, got) != pc::kDosOk) {
      error = ReadErrorOf(source);
      return false;
    }
    // No bytes and no error means the end; without this the loop would never finish.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return true;
}

bool ReadSauceTail(pc::ByteSource& source, std::vector<uint8_t>& tail, int& error) {
  const uint64_t size = source.Size();
  // The smaller of the two keeps size - count from wrapping below zero on a short source, which is
  // then read whole.
  const uint64_t count = std::min<uint64_t>(size, formats::kSauceTailBytes);
  return ReadAt(source, size - count, count, tail, error);
}

}  // namespace host
