// The one table from host errors to DOS statuses: what each error becomes, and that every
// status it gives is one the programs know.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "pc/dos/errors.h"

namespace {

// Holds the mapping function to literal expectations, one errno at a time, while the second test
// walks the table that the function should agree with. A changed row fails here. A doubled row, or
// one with a status outside the known set, fails there. Several host errors share one status, so
// the mapping can't be turned round: EMFILE and ENFILE both give kDosTooManyOpenFiles.
TEST(DosErrors, HostErrorsBecomeTheStatusesDosGives) {
  struct Case {
    int hostErrno;
    int status;
  };
  const Case cases[] = {
      {0, pc::kDosOk},
      {ENOENT, pc::kDosFileNotFound},
      {ENOTDIR, pc::kDosPathNotFound},
      {ENAMETOOLONG, pc::kDosPathNotFound},
      {ELOOP, pc::kDosPathNotFound},
      {EMFILE, pc::kDosTooManyOpenFiles},
      {ENFILE, pc::kDosTooManyOpenFiles},
      {EACCES, pc::kDosAccessDenied},
      {EPERM, pc::kDosAccessDenied},
      {EISDIR, pc::kDosAccessDenied},
      {EEXIST, pc::kDosAccessDenied},
      {ETXTBSY, pc::kDosAccessDenied},
      {EBUSY, pc::kDosAccessDenied},
      {ENOSPC, pc::kIoDiskWriteError},
      {EDQUOT, pc::kIoDiskWriteError},
      {EFBIG, pc::kIoDiskWriteError},
      {EROFS, pc::kDosWriteProtected},
      {ENOMEDIUM, pc::kDosDriveNotReady},
      {ENXIO, pc::kDosDriveNotReady},
      {ENODEV, pc::kDosDriveNotReady},
      {ESTALE, pc::kDosDriveNotReady},
      {ENOTCONN, pc::kDosDriveNotReady},
      {EIO, pc::kDosGeneralFailure},
      {EINVAL, pc::kDosAccessDenied},  // not in the table: a refusal
      {EPROTO, pc::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    // The errno is streamed because the statuses alone don't tell which row failed: nine cases
    // here expect kDosAccessDenied.
    EXPECT_EQ(pc::DosStatusOfErrno(c.hostErrno), c.status) << c.hostErrno;
  }
}

TEST(DosErrors, TheTableNamesEachErrorOnceAndOnlyKnownStatuses) {
  // A table row that brings in a new status fails until that status is added to this set too.
  const std::set<int> known = {pc::kDosOk,
                               pc::kDosFileNotFound,
                               pc::kDosPathNotFound,
                               pc::kDosTooManyOpenFiles,
                               pc::kDosAccessDenied,
                               pc::kIoDiskWriteError,
                               pc::kDosWriteProtected,
                               pc::kDosDriveNotReady,
                               pc::kDosGeneralFailure};
  std::set<int> errors;
  for (const pc::ErrnoStatus& entry : pc::ErrnoStatusTable()) {
    // insert().second is false when the errno is already in the set, which is how a repeated row
    // shows.
    EXPECT_TRUE(errors.insert(entry.hostErrno).second) << "twice: " << entry.hostErrno;
    EXPECT_TRUE(known.contains(entry.status)) << entry.hostErrno << " -> " << entry.status;
    // Ties the lookup to the table: if two rows gave one errno different statuses, a single lookup
    // could not equal both.
    EXPECT_EQ(pc::DosStatusOfErrno(entry.hostErrno), entry.status);
  }
}

}  // namespace
