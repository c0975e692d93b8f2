/*
 * Gives out integer handles for open host files and archive members and carries out reads, writes,
 * seeks and closes on them. A handle is a slot's index plus kFirstFileHandle, and the lowest empty
 * slot is reused first. OpenFile has no destructor that closes its descriptor, so whoever takes
 * one out of the table must call Close.
 */
#include "pc/dos/handles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos/errors.h"
#include "pc/dos/status.h"

namespace pc {

HandleTable::~HandleTable() {
  for (std::optional<OpenFile>& file : files_) {
    if (file) file->Close();
  }
}

int HandleTable::Add(OpenFile file) {
  size_t slot = 0;
  while (slot < files_.size() && files_[slot]) ++slot;
  if (slot == files_.size()) files_.emplace_back();
  files_[slot] = std::move(file);
  return int(slot) + kFirstFileHandle;
}

OpenFile* HandleTable::Find(int handle) {
  const int slot = handle - kFirstFileHandle;
  if (slot < 0 || size_t(slot) >= files_.size() || !files_[size_t(slot)]) return nullptr;
  // Good only until the next Add or Take, which may move or drop slots.
  return &*files_[size_t(slot)];
}

std::optional<OpenFile> HandleTable::Take(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return std::nullopt;
  std::optional<OpenFile> taken = std::move(*file);
  // Moving out leaves the slot engaged, so it is emptied here. With 5, 6 and 7 open, taking 6
  // keeps three slots; taking 7 next leaves one.
  files_[size_t(handle - kFirstFileHandle)].reset();
  while (!files_.empty() && !files_.back()) files_.pop_back();
  return taken;
}

int OpenFile::Read(void* buffer, size_t bytes, size_t& done) {
  done = 0;
  if (writing) return kDosAccessDenied;
  if (member) {
    const int status = member->ReadAt(position, buffer, bytes, done);
    // A member has no descriptor to keep its offset, so position does.
    position += done;
    return status;
  }
  ssize_t n;
  do {
    n = read(fd, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosStatusOfErrno(errno);
  done = size_t(n);
  return kDosOk;
}

int OpenFile::Write(const void* buffer, size_t bytes, size_t& done) {
  done = 0;
  if (!writing) return kDosAccessDenied;
  const auto* from = static_cast<const char*>(buffer);
  // A short write goes on from where it stopped; after an error, done still counts the bytes
  // written before it.
  while (done < bytes) {
    const ssize_t n = write(fd, from + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosStatusOfErrno(errno);
    if (n == 0) break;
    done += size_t(n);
  }
  return kDosOk;
}

int OpenFile::Seek(int64_t to) {
  if (member) {
    if (to < 0) return kDosAccessDenied;
    position = uint64_t(to);
    return kDosOk;
  }
  return lseek(fd, off_t(to), SEEK_SET) < 0 ? DosStatusOfErrno(errno) : kDosOk;
}

int OpenFile::Size(uint64_t& size) const {
  size = 0;
  if (member) {
    size = member->Size();
    return kDosOk;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return DosStatusOfErrno(errno);
  size = uint64_t(st.st_size);
  return kDosOk;
}

int OpenFile::Close() {
  member.reset();
  if (fd < 0) return kDosOk;
  const int status = close(fd) == 0 ? kDosOk : DosStatusOfErrno(errno);
  // Cleared even when close fails, so a second Close cannot hit a descriptor number the host has
  // reused.
  fd = -1;
  return status;
}

}  // namespace pc
