#pragma once
// The one table that turns a host error (errno) into the status a DOS program sees.
#include "pc/dos/status.h"

namespace pc {

// The status for a host error; an error the table does not name is a refusal (5).
int DosStatusOfErrno(int hostErrno);

}  // namespace pc
