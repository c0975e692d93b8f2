#pragma once
// File statuses as DOS reports them; the run-time library adds its own (pc/runtime/io_status.h).
namespace pc {

enum DosStatus : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  // A full disk. A write to it comes out short, which the run-time library reports as 101; what
  // a full disk fails outright (a create, a close) gives the programs the same 101.
  kDosDiskFull = 101,
  kDosCriticalBase = 150,  // 150 + the critical-error code
  kDosWriteProtected = 150,
  kDosDriveNotReady = 152,
  kDosReadFault = 161,       // critical error 11: the data could not be read
  kDosGeneralFailure = 162,  // critical error 12: the device failed
};

}  // namespace pc
