#pragma once
// The one table that turns a host error (errno) into the status a DOS program sees.
#include <span>

#include "pc/dos/status.h"
#include "pc/runtime/io_status.h"  // a full disk shows as the short write, 101

namespace pc {

struct ErrnoStatus {
  int hostErrno;
  int status;
};

// Every host error the DOS layer names, with its DOS status.
std::span<const ErrnoStatus> ErrnoStatusTable();

// The status for a host error; an error the table does not name is a refusal (5).
int DosStatusOfErrno(int hostErrno);

}  // namespace pc
