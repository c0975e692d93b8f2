#pragma once
// DOS over the host file system: drives, current directories, 8.3 names, find first/next,
// the files the run-time library opens, by DOS handles, the command line. The programs see only
// DOS names, handles and statuses.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/status.h"

namespace pc {

// File attribute bits.
enum DosAttribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DosOptions {
  std::string cRoot = "/";                          // host directory of drive C:
  std::optional<std::string> hostCurrentDirectory;  // default: the process's
};

// One find-first/find-next search: the found entry and where the search stands.
struct SearchRec {
  std::string name;  // 8.3 form, upper case, at most 12 characters
  uint8_t attr = 0;
  uint32_t size = 0;
  // Search state, owned by Dos.
  int directoryId = -1;
  size_t nextIndex = 0;
  std::string namePattern;
  uint8_t searchAttr = 0;
  int drive = -1;         // 0 = A:
  bool withDots = false;  // "." and ".." come first: the search is outside a drive's root
};

class Dos {
 public:
  explicit Dos(DosOptions options = {});
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Drives: 1 = A:, 3 = C:. Mounts a host directory as drive D: to Z:.
  bool MountDrive(char letter, const std::string& hostPath);
  // The host file system's size; 0 = current drive; -1 for a drive that does not exist or is
  // not ready (a mounted directory that has gone away).
  int64_t DiskSize(uint8_t drive);
  uint8_t CurrentDrive() const;  // 1 = A:

  // "C:\DIR\SUB" for drive (0 = current), "C:\" for a root.
  std::string CurrentDirectory(uint8_t drive = 0);
  // A leading "X:" selects the drive first (15 when there is no such drive); the drive stays
  // selected when the change itself fails (3, or 152 on a drive that is not ready).
  int ChangeDirectory(std::string_view path);

  // 0, 18, 2 or 3; 152 on a drive that is not ready, 5 in a directory that cannot be read.
  int FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec);
  int FindNext(SearchRec& rec);

  // Command line: argument 0 is the program's DOS path.
  void SetCommandLine(std::string_view programPath, std::string_view arguments);
  int ParamCount() const;
  std::string ParamStr(int n) const;
  // The DOS form of an existing host file or directory (a directory with a trailing "\"),
  // or nothing when the host path names nothing inside a drive.
  std::optional<std::string> DosPathOfHost(const std::string& hostPath);

  // Resolves a DOS path to a host path; status 2 or 3 when a component is missing.
  int ResolveExisting(std::string_view dosPath, std::string& hostPath);
  int ResolveForCreate(std::string_view dosPath, std::string& hostPath);

  // Files by DOS handle: an existing file opened for reading only, or a file created (or
  // truncated) for writing. The DOS status; `handle` is valid only on 0. A file written is
  // looked at afresh in its directory when it is closed, as DOS updates a directory entry then.
  int OpenForReading(std::string_view dosPath, int& handle);
  int CreateForWriting(std::string_view dosPath, int& handle);
  // Up to `bytes` at the file's position, which moves past them: fewer at the end of the file
  // (a device may give fewer at any time). A write gives fewer only when the disk is full.
  int Read(int handle, void* buffer, size_t bytes, size_t& done);
  int Write(int handle, const void* buffer, size_t bytes, size_t& done);
  int Seek(int handle, int64_t position);  // from the start; past the end is allowed
  int FileSize(int handle, uint64_t& size);
  // 6 for a handle that is not open, as for every call here.
  int Close(int handle);

  // For the host around the program, from any thread: the full DOS path of the file opened
  // for reading most recently that is still open ("" when none is), and the host paths of
  // the files created or truncated for writing, each once, in the order of their first write.
  std::string FileOpenForReading() const;
  // The full DOS path of the file opened for reading last, open or closed since, until the
  // program begins a search of a directory ("" before any and after a search begins).
  std::string FileLastRead() const;
  std::vector<std::string> FilesWritten() const;
  // Lines for the host to show once the program has ended, each once: an archive listed only
  // in part, a member too large to open (the program sees only the DOS error).
  std::vector<std::string> ArchiveNotes() const;

  // The host's forced end of the program (set in `requested`; `end` does not return). DOS
  // calls move no emulated time, so a long run of them (a file read to its end) would keep
  // the program from the points where time moves: each call honours it as it begins.
  void SetForcedEnd(const std::atomic<bool>* requested, std::function<void()> end);
  void HonourForcedEnd() {
    if (forcedEndRequested_ != nullptr && forcedEndRequested_->load(std::memory_order_relaxed)) {
      forcedEnd_();
    }
  }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  const std::atomic<bool>* forcedEndRequested_ = nullptr;
  std::function<void()> forcedEnd_;
};

// Splits a path into directory (up to and including the last "\" or ":", at most 67
// characters), name (up to its first dot, at most 8) and extension (from the dot, at most 4).
void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext);

}  // namespace pc
