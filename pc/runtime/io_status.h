#pragma once
// The I/O statuses of the run-time library itself, beside the DOS statuses it passes on.
#include "pc/dos/status.h"

namespace pc {

enum IoStatus : int {
  kIoDiskReadError = 100,            // a short read
  kIoDiskWriteError = kDosDiskFull,  // a short write: the disk is full
  kIoFileNotOpen = 103,
  kIoFileNotOpenForInput = 104,   // a read from a file opened for writing
  kIoFileNotOpenForOutput = 105,  // a write to a file opened for reading
};

}  // namespace pc
