#include "pc/dos/errors.h"

#include <cerrno>

namespace pc {
namespace {

struct ErrnoStatus {
  int hostErrno;
  int status;
};

constexpr ErrnoStatus kTable[] = {
    {0, kDosOk},
    // The name or the way to it.
    {ENOENT, kDosFileNotFound},
    {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},
    // Handles.
    {EMFILE, kDosTooManyOpenFiles},
    {ENFILE, kDosTooManyOpenFiles},
    // Refusals: permissions, a directory where a file was meant, a file in use.
    {EACCES, kDosAccessDenied},
    {EPERM, kDosAccessDenied},
    {EISDIR, kDosAccessDenied},
    {EEXIST, kDosAccessDenied},
    {ETXTBSY, kDosAccessDenied},
    {EBUSY, kDosAccessDenied},
    // The disk is full.
    {ENOSPC, kDosDiskFull},
    {EDQUOT, kDosDiskFull},
    {EFBIG, kDosDiskFull},
    // Critical errors, reported as 150 + the code without a prompt.
    {EROFS, kDosWriteProtected},
    {ENOMEDIUM, kDosDriveNotReady},
    {ENXIO, kDosDriveNotReady},
    {ENODEV, kDosDriveNotReady},
    {ESTALE, kDosDriveNotReady},
    {ENOTCONN, kDosDriveNotReady},
    {EIO, kDosGeneralFailure},
};

}  // namespace

int DosStatusOfErrno(int hostErrno) {
  for (const ErrnoStatus& entry : kTable) {
    if (entry.hostErrno == hostErrno) return entry.status;
  }
  return kDosAccessDenied;
}

}  // namespace pc
