/*
 * Reads, writes, lists and removes files below one root folder, reaching each by relative path
 * through folder descriptors instead of full path names. OpenFolder walks the path from the root
 * descriptor, one part at a time and without following links, and the other operations start from
 * the folder it returns. New bytes reach their place by a rename, either from a temporary name
 * beside the target or from the scratch folder. Open has to succeed before anything else, and
 * MakeScratch before MoveIn. The drawing threads share one tree, so both calls come before those
 * threads start.
 */
#include "site/site_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace site {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// Atomic because several drawing threads write at once; with the process id it gives each
// temporary file a name of its own.
std::atomic<uint64_t> gTempNumber{0};

// The folder part and the name of a relative path.
void Split(std::string_view relative, std::string_view& folder, std::string_view& name) {
  // "a/b.png" gives "a" and "b.png"; "index.html" gives an empty folder, which OpenFolder takes as
  // the root. Both results are views into the argument, which must outlive them.
  const std::size_t slash = relative.rfind('/');
  folder = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

bool ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, std::size_t(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop drops what went out and goes on with the
  // rest. Empty input succeeds without a call.
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(std::size_t(put));
  }
  return true;
}

void RemoveInside(int fd) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and fd stays
  // usable for the unlinks. Names are gathered first, so that removing entries does not disturb
  // the listing.
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
}

}  // namespace

// The scratch folder must be emptied before it can be removed, and the root closed last, since
// OpenFolder starts from it.
OutputTree::~OutputTree() {
  if (scratchFd_ >= 0) {
    RemoveInside(scratchFd_);
    ::close(scratchFd_);
    std::string_view folder, name;
    Split(scratchRelative_, folder, name);
    std::string error;
    const int parent = OpenFolder(folder, false, error);
    if (parent >= 0) {
      ::unlinkat(parent, std::string(name).c_str(), AT_REMOVEDIR);
      if (parent != rootFd_) ::close(parent);
    }
  }
  if (rootFd_ >= 0) ::close(rootFd_);
}

bool OutputTree::Open(const std::string& root, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(root, made);
  // A failure to create the folder shows up here, as the open then fails. The root itself may be a
  // link; links are refused only below it.
  rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    error = "cannot open " + root + ": " + std::strerror(errno);
    return false;
  }
  root_ = root;
  return true;
}

// For "a/b" this opens a from the root, then b from a, closes a and returns b. An empty path
// returns rootFd_ itself, so callers must not close the result blindly. The error string must be
// empty on entry, because text in it counts as a failure.
int OutputTree::OpenFolder(std::string_view relative, bool make, std::string& error) const {
  int fd = rootFd_;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string part(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty() || part == "." || part == "..") {
      error = "a path with '" + part + "' in it";
    } else {
      int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT && make) {
        // Another thread or run may make the folder between the failed open and this call, so
        // EEXIST is no error and the open is simply tried again.
        if (::mkdirat(fd, part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
          error = "cannot make " + part + ": " + std::strerror(errno);
        } else {
          next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
      }
      if (next < 0 && error.empty()) {
        error =
            part + (errno == ELOOP || errno == ENOTDIR ? ": a link or not a folder"
                                                       : std::string(": ") + std::strerror(errno));
      }
      if (fd != rootFd_) ::close(fd);
      fd = next;
    }
    if (fd < 0 || !error.empty()) {
      if (fd >= 0 && fd != rootFd_) ::close(fd);
      return -1;
    }
  }
  return fd;
}

int OutputTree::OpenParent(const std::string& relative, bool make, std::string& name,
                           std::string& error) const {
  std::string_view folder, last;
  Split(relative, folder, last);
  name = last;
  const int dir = OpenFolder(folder, make, error);
  if (dir < 0) error = "cannot write " + relative + ": " + error;
  return dir;
}

void OutputTree::CloseFolder(int fd) const {
  if (fd != rootFd_) ::close(fd);
}

bool OutputTree::Read(const std::string& relative, std::string& bytes) const {
  std::string name, error;
  const int dir = OpenParent(relative, false, name, error);
  if (dir < 0) return false;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  CloseFolder(dir);
  if (fd < 0) return false;
  struct stat info {};
  // The check is made on the open descriptor, so it concerns the very file that is read.
  const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAll(fd, bytes);
  ::close(fd);
  return read;
}

bool OutputTree::IsFile(const std::string& relative) const {
  std::string name, error;
  const int dir = OpenParent(relative, false, name, error);
  if (dir < 0) return false;
  struct stat info {};
  // A link does not count as a file, even when it leads to one, so a piece whose picture was
  // replaced by a link is drawn again.
  const bool file =
      ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
  CloseFolder(dir);
  return file;
}

bool OutputTree::Write(const std::string& relative, std::string_view bytes, bool& changed,
                       std::string& error) {
  changed = false;
  std::string old;
  // Equal bytes leave the file and its modification time alone, with changed still false. A file
  // that is missing or cannot be read falls through and is written.
  if (Read(relative, old) && old == bytes) return true;
  std::string name;
  const int dir = OpenParent(relative, true, name, error);
  if (dir < 0) return false;
  // Written whole under a name of its own, then renamed over the old: a reader never sees half
  // a page, and a link in its place is replaced, not followed.
  const std::string temp =
      "." + name + ".part" + std::to_string(::getpid()) + "-" + std::to_string(gTempNumber++);
  const int fd =
      ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  bool written = fd >= 0 && WriteAll(fd, bytes);
  // Some write errors are reported only at close, so its result counts before the rename.
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (written) written = ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
  if (!written) {
    error = "cannot write " + relative + ": " + std::strerror(errno);
    ::unlinkat(dir, temp.c_str(), 0);
  }
  CloseFolder(dir);
  changed = written;
  return written;
}

// The rename needs both ends on one file system, which is why the scratch folder lies inside the
// site. It replaces an older picture of that name.
bool OutputTree::MoveIn(const std::string& scratchName, const std::string& relative,
                        std::string& error) {
  std::string name;
  const int dir = OpenParent(relative, true, name, error);
  if (dir < 0) return false;
  // Every file of the site is for any reader of it, whatever the umask.
  const bool moved = ::fchmodat(scratchFd_, scratchName.c_str(), kFileMode, 0) == 0 &&
                     ::renameat(scratchFd_, scratchName.c_str(), dir, name.c_str()) == 0;
  if (!moved) error = "cannot write " + relative + ": " + std::strerror(errno);
  CloseFolder(dir);
  return moved;
}

// A missing file or folder is passed over silently, so callers may remove names that were never
// written. Folders left empty stay.
void OutputTree::Remove(const std::string& relative) {
  std::string name, error;
  const int dir = OpenParent(relative, false, name, error);
  if (dir < 0) return;
  ::unlinkat(dir, name.c_str(), 0);
  CloseFolder(dir);
}

std::vector<std::string> OutputTree::Files(const std::string& folder) const {
  std::vector<std::string> names;
  std::string error;
  const int dir = OpenFolder(folder, false, error);
  if (dir < 0) return names;
  DIR* listing = ::fdopendir(::dup(dir));
  if (dir != rootFd_) ::close(dir);
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  // Directory order is arbitrary; sorting makes the shard manifests load in the same order on each
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

bool OutputTree::MakeScratch(const std::string& parent, std::string& path, std::string& error) {
  const int dir = OpenFolder(parent, true, error);
  if (dir < 0) return false;
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // Host name and process id keep apart runs on several machines that share one site folder.
  // mkdirat fails on an existing name, so a folder is never taken over.
  const std::string name = std::string("work-") + host + "-" + std::to_string(::getpid());
  const bool made = ::mkdirat(dir, name.c_str(), kFolderMode) == 0;
  if (made)
    scratchFd_ = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir != rootFd_) ::close(dir);
  if (!made || scratchFd_ < 0) {
    error = "cannot make " + parent + "/" + name + ": " + std::strerror(errno);
    return false;
  }
  scratchRelative_ = parent + "/" + name;
  // The renderer opens its target by name, so it gets a path through the root as well as the
  // descriptor kept here.
  path = root_ + "/" + scratchRelative_;
  return true;
}

}  // namespace site
