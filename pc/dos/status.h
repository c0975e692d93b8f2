#pragma once
// File statuses as DOS and the run-time library report them.
namespace pc {

enum DosStatus : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosDiskReadError = 100,   // a short read
  kDosDiskWriteError = 101,  // a short write: the disk is full
  kDosFileNotOpen = 103,
  kDosFileNotOpenForInput = 104,   // a read from a file opened for writing
  kDosFileNotOpenForOutput = 105,  // a write to a file opened for reading
  kDosCriticalBase = 150,          // 150 + the critical-error code
  kDosWriteProtected = 150,
  kDosDriveNotReady = 152,
  kDosGeneralFailure = 162,  // critical error 12: the device failed
};

}  // namespace pc
