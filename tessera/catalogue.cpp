#include "tessera/catalogue.h"

#include <algorithm>
#include <string_view>

#include "pc/dos/dos.h"

namespace tessera {
namespace {

constexpr size_t kNameMax = 12;

// Byte order, unsigned; a prefix sorts before the longer name. DOS names are upper case
// already, so no case is folded.
bool NameGreater(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = uint8_t(a[i]);
    const auto y = uint8_t(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

void StoreRow(FileEntry& slot, std::string_view name, uint8_t kind) {
  slot.Name.assign(name.substr(0, kNameMax));
  slot.Kind = kind;
  slot.Probed = 0;
}

// Both search phases end at the first status that is not a match. DOS answers 18 when the
// search is through; any other error (3 for a path that does not exist, a critical error on a
// drive that is not ready) means nothing more will come, so the phase ends there too and no
// row is made from an entry that DOS did not return.
bool Found(int status) {
  return status == pc::kDosOk;
}

void DirectoryPhase(Tessera& tessera, int& rows) {
  pc::Dos& dos = tessera.machine.DosServices();
  auto& catalogue = tessera.Catalogue;
  pc::SearchRec rec;
  int status;
  if (tessera.DirChangeFailed) {
    // Back to where the run started; the failed change may have switched the drive already.
    tessera.DirChangeFailed = false;
    dos.ChangeDirectory(tessera.StartDirectory);
    status = dos.FindFirst(tessera.FileMask, pc::kAttrDirectory, rec);
  } else {
    status = dos.FindFirst("*.*", pc::kAttrDirectory, rec);
  }
  while (Found(status) && rows < kSearchRowLimit) {
    // The directory search returns plain files as well; they and "." are skipped.
    if ((rec.attr & pc::kAttrDirectory) != 0 && rec.name != ".") {
      int j = 0;
      while (j < rows && catalogue[j].Kind == KindDirectory &&
             NameGreater(rec.name, catalogue[j].Name)) {
        ++j;
      }
      OpenSlot(tessera, uint8_t(j));
      StoreRow(catalogue[j], rec.name, KindDirectory);
      ++rows;
    }
    status = dos.FindNext(rec);
  }
}

void FilePhase(Tessera& tessera, int& rows) {
  pc::Dos& dos = tessera.machine.DosServices();
  auto& catalogue = tessera.Catalogue;
  pc::SearchRec rec;
  // Read-only attribute: normal and read-only files; no directories, hidden or system files.
  int status = dos.FindFirst(tessera.FileMask, pc::kAttrReadOnly, rec);
  while (Found(status) && rows < kSearchRowLimit) {
    // Every slot from the row count up is KindEmpty, so this walk stops after the directories.
    int j = 0;
    while (catalogue[j].Kind == KindDirectory) ++j;
    while (j < rows && NameGreater(rec.name, catalogue[j].Name)) ++j;
    OpenSlot(tessera, uint8_t(j));
    StoreRow(catalogue[j], rec.name, KindFile);
    ++rows;
    status = dos.FindNext(rec);
  }
}

void DrivePhase(Tessera& tessera, int& rows) {
  const char last = std::min(tessera.LastDrive, 'Z');
  for (char letter = 'A'; letter <= last; ++letter) {
    const char name[] = {letter, ':'};
    StoreRow(tessera.Catalogue[rows], std::string_view(name, 2), KindDrive);
    ++rows;
  }
}

}  // namespace

void OpenSlot(Tessera& tessera, uint8_t p) {
  auto& catalogue = tessera.Catalogue;
  // A copy, not a move: slot p must keep what it held.
  std::copy_backward(catalogue.begin() + p, catalogue.end() - 1, catalogue.end());
}

bool DriveExists(Tessera& tessera, char letter) {
  const auto upper = uint8_t(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  if (upper < 'A' || upper > 'Z') return false;
  const auto drive = uint8_t(upper - 'A' + 1);  // A: = 1
  return tessera.machine.DosServices().DiskSize(drive) > 0;
}

void ScanDirectory(Tessera& tessera) {
  for (FileEntry& slot : tessera.Catalogue) slot.Kind = KindEmpty;
  int rows = 0;
  DirectoryPhase(tessera, rows);
  FilePhase(tessera, rows);
  DrivePhase(tessera, rows);
  tessera.EntryCount = uint8_t(rows);
}

}  // namespace tessera
