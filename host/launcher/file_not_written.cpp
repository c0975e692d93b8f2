#include "host/launcher/file_not_written.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc/dos/status.h"

namespace host {
namespace {

// What is in the way of a file the program could not create, by what the host sees there.
const char* InTheWay(const std::string& path) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) return "access to the folder is denied";
  if (S_ISLNK(found.st_mode)) return "a link is in the way";
  if (S_ISFIFO(found.st_mode)) return "a FIFO is in the way";
  if (S_ISDIR(found.st_mode)) return "a folder is in the way";
  if (!S_ISREG(found.st_mode)) return "something other than a file is in the way";
  return "access to it is denied";
}

}  // namespace

FileNotWritten::FileNotWritten(const ProgramInfo& program) : program_(program) {
  struct stat found {};
  existedBefore_ = !program.writes.empty() && lstat(program.writes.c_str(), &found) == 0;
}

void FileNotWritten::Report(int code) const {
  if (program_.writes.empty()) return;
  const char* why = nullptr;
  if (code == pc::kDosWriteProtected) {
    why = "the folder is read-only";
  } else if (code == pc::kDosAccessDenied) {
    why = InTheWay(program_.writes);
  } else if (code == pc::kDosDiskFull) {
    why = "the disk is full";
    // An empty file this run created and could not fill holds nothing of the program's.
    struct stat found {};
    if (!existedBefore_ && lstat(program_.writes.c_str(), &found) == 0 && S_ISREG(found.st_mode) &&
        found.st_size == 0) {
      unlink(program_.writes.c_str());
    }
  }
  if (why == nullptr) return;
  std::fprintf(stderr, "%s: %s not written: %s\n", program_.name.c_str(), program_.writes.c_str(),
               why);
}

}  // namespace host
