#pragma once
// The SAUCE probe: reads the last 128 bytes of a file once per catalogue scan and marks the
// row KindSauceFile when they are a SAUCE record.
#include <cstdint>

#include "pc/dos/dos.h"
#include "tessera/tessera.h"

namespace tessera {

// Offsets and widths of the SAUCE fields the browser uses.
constexpr int kSauceIdOffset = 0;
constexpr int kSauceIdBytes = 5;
constexpr int kSauceTitleOffset = 7;
constexpr int kSauceTitleBytes = 35;
constexpr int kSauceAuthorOffset = 42;
constexpr int kSauceAuthorBytes = 20;

// Probes the row's Name relative to the current directory; changes Probed, Sauce and Kind.
void ProbeSauce(pc::Dos& dos, FileEntry& entry);

}  // namespace tessera
