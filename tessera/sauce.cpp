#include "tessera/sauce.h"

#include <algorithm>

#include "pc/runtime/files.h"

namespace tessera {
namespace {

constexpr uint8_t kSauceId[kSauceIdBytes] = {'S', 'A', 'U', 'C', 'E'};
constexpr int kByteRecords = 1;  // record size 1: sizes and seeks in bytes

}  // namespace

void ProbeSauce(pc::Dos& dos, FileEntry& entry) {
  // First, so that a probe that fails is not tried again before the next scan.
  entry.Probed = 1;
  pc::UntypedFile file(dos);
  // Opened for reading only: the probe never writes, and a read/write open would fail on
  // read-only files and media, which would then show without their title and author.
  if (file.OpenRead(entry.Name, kByteRecords) != pc::kDosOk) return;
  int64_t size = 0;
  // A file of 128 bytes or less is never read, even when it is a SAUCE record alone.
  if (file.FileSize(size) == pc::kDosOk && size > kSauceBytes &&
      file.Seek(size - kSauceBytes) == pc::kDosOk) {
    int done = 0;
    if (file.BlockRead(entry.Sauce.data(), kSauceBytes, &done) == pc::kDosOk &&
        done == kSauceBytes &&
        std::equal(std::begin(kSauceId), std::end(kSauceId),
                   entry.Sauce.begin() + kSauceIdOffset)) {
      entry.Kind = KindSauceFile;
    }
  }
  file.Close();  // a failed close changes nothing for the row or for later operations
}

}  // namespace tessera
