#include "pc/dos/memory_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace pc {

#ifdef __EMSCRIPTEN__
// Emscripten declares memfd_create but has none; its file system is memory.
int NewMemoryFile() {
  return NewUnlinkedFile("/tmp");
}

bool SealMemoryFile(int) {
  return true;  // nothing but the descriptor reaches the file
}
#else
int NewMemoryFile() {
  return memfd_create("archive-member", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool SealMemoryFile(int fd) {
  constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
  return fcntl(fd, F_ADD_SEALS, kSeals) == 0;
}
#endif

int NewUnlinkedFile(const std::string& folder) {
  const std::string pattern = folder + "/archive-member-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) return -1;
  if (unlink(path.data()) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pc
