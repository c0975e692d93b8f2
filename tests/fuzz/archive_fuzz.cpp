// libFuzzer target for archives as DOS directories. Each input becomes one file in a directory
// made once per process, and a fresh DOS lists it, walks every folder it shows and opens and
// reads every member, as the browser and the loader would. Whatever the bytes: every name is a
// DOS name, every open answers with a status DOS can give, an opened member holds no more than
// a member may and reads to the size it shows, it cannot be written, nothing can be created in
// the archive, and the host directory holds the input file alone afterwards (nothing unpacked).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pc/dos/archive.h"
#include "pc/dos/dos.h"

namespace {

constexpr const char* kInputName = "IN.ZIP";
constexpr int kMaxDepth = 8;
constexpr int kMaxVisits = 4000;  // entries looked at per input

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The process's own directory, removed again when the process ends normally.
struct TemporaryDirectory {
  TemporaryDirectory() {
    path = (std::filesystem::temp_directory_path() / "tsfuzzXXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  std::string path;
};

const std::string& WorkDirectory() {
  static const TemporaryDirectory directory;
  return directory.path;
}

bool IsDosName(const std::string& name) {
  if (name == "." || name == "..") return true;
  if (name.empty() || name.size() > 12) return false;
  for (const char c : name) {
    if (c <= 0x20 || c >= 0x7F || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

void CheckMember(pc::Dos& dos, const std::string& path, const pc::SearchRec& rec) {
  int handle = -1;
  const int status = dos.OpenForReading(path, handle);
  Require(status == pc::kDosOk || status == pc::kDosAccessDenied || status == pc::kDosReadFault ||
              status == pc::kDosTooManyOpenFiles,
          "a member opens or answers with a status");
  if (status != pc::kDosOk) return;
  uint64_t size = 0;
  Require(dos.FileSize(handle, size) == pc::kDosOk && size <= pc::kMaxMemberBytes,
          "an opened member is held within the bound");
  Require(rec.size == 0 || size == rec.size, "a member opens with the size it lists with");
  char buffer[65536];
  uint64_t total = 0;
  for (size_t n = 0; dos.Read(handle, buffer, sizeof buffer, n) == pc::kDosOk && n > 0;) {
    total += n;
  }
  Require(total == size, "a member reads to its size");
  size_t written = 0;
  Require(dos.Write(handle, "x", 1, written) == pc::kDosAccessDenied && written == 0,
          "a member cannot be written");
  Require(dos.Close(handle) == pc::kDosOk, "a member closes");
}

void Walk(pc::Dos& dos, const std::string& directory, int depth, int& visits) {
  pc::SearchRec rec;
  std::vector<pc::SearchRec> found;
  for (int status = dos.FindFirst(directory + "*.*", pc::kAttrDirectory | pc::kAttrHidden, rec);
       status == pc::kDosOk && visits < kMaxVisits; status = dos.FindNext(rec)) {
    ++visits;
    Require(IsDosName(rec.name), "every listed name is a DOS name");
    if (rec.name != "." && rec.name != "..") found.push_back(rec);
  }
  for (const pc::SearchRec& entry : found) {
    const std::string path = directory + entry.name;
    if ((entry.attr & pc::kAttrDirectory) != 0) {
      if (depth < kMaxDepth) Walk(dos, path + "\\", depth + 1, visits);
    } else {
      CheckMember(dos, path, entry);
    }
  }
  // Refused as read-only (5), or as a path too long for DOS to name (3); never made.
  int handle = -1;
  const int created = dos.CreateForWriting(directory + "NEW.TXT", handle);
  Require(created == pc::kDosAccessDenied || created == pc::kDosPathNotFound,
          "nothing is created inside an archive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& directory = WorkDirectory();
  const std::string input = directory + "/" + kInputName;
  const int fd = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, size) != ssize_t(size)) std::abort();
  close(fd);

  pc::Dos dos(pc::DosOptions{directory, directory});
  int visits = 0;
  pc::SearchRec rec;
  if (dos.FindFirst(kInputName, pc::kAttrDirectory, rec) == pc::kDosOk &&
      (rec.attr & pc::kAttrDirectory) != 0) {
    Walk(dos, std::string("C:\\") + kInputName + "\\", 0, visits);
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
    ++entries;
  }
  Require(entries == 1, "nothing is unpacked beside the archive");
  return 0;
}
