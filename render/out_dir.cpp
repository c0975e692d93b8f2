/*
 * Opens the output folder once and keeps its descriptor; Folder then walks down from it one name
 * at a time with mkdirat and openat, holding only the current level open. Open must succeed before
 * Folder is called.
 */
#include "render/out_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {
namespace {
// O_NOFOLLOW refuses a link in place of a folder. Open() leaves it out, so the output folder
// itself may be a link.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

OutDir::~OutDir() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutDir::Open(const std::string& path, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(path, made);
  // This open decides success; the result of create_directories is not looked at.
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) error = "cannot make " + path + ": " + std::strerror(errno);
  return fd_ >= 0;
}

int OutDir::Folder(const std::vector<std::string>& names, std::string& error) const {
  // A duplicate, so the caller can close the result even when names is empty, and fd_ stays open.
  int at = ::dup(fd_);
  for (const std::string& name : names) {
    if (at < 0) break;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      error = "a folder named '" + name + "' is not made";
      ::close(at);
      return -1;
    }
    // Another worker may make the folder at the same time: EEXIST is as good as made.
    if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make " + name + ": " + std::strerror(errno);
      ::close(at);
      return -1;
    }
    const int next = ::openat(at, name.c_str(), kFolderFlags);
    // Saved before close() can change errno.
    const int opened = errno;
    ::close(at);
    if (next < 0) {
      error = "cannot enter " + name + ": " +
              (opened == ELOOP || opened == ENOTDIR ? "not a folder of its own (a link?)"
                                                    : std::strerror(opened));
      return -1;
    }
    at = next;
  }
  if (at < 0) error = std::strerror(errno);
  return at;
}

}  // namespace host
