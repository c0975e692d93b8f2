#include "pc/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "pc/dos/errors.h"
#include "pc/dos/handles.h"
#include "pc/dos/listing.h"
#include "pc/dos/names.h"

namespace pc {
namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
constexpr int kFirstMountable = 3;         // D:
constexpr size_t kMaxPathChars = 79;       // a path as the run-time library hands it to DOS
constexpr size_t kMaxDirectoryChars = 64;  // "\DIR\SUB", as DOS keeps a current directory
constexpr size_t kMaxCommandTail = 126;    // the command tail in the program segment prefix
constexpr size_t kSplitDirChars = 67;
constexpr size_t kSplitNameChars = 8;
constexpr size_t kSplitExtChars = 4;
constexpr size_t kRecentSearches = 16;
constexpr uint32_t kMaxDosFileSize = 0xFFFFFFFF;
constexpr char kArgumentSeparatorMax = 0x20;  // blanks, tabs and other control characters

// One directory below a drive's root: its host name, its DOS name, its canonical host path.
struct Level {
  std::string host;
  std::string dos;
  std::string hostPath;
};

struct Drive {
  bool present = false;
  bool archive = false;        // the root is an archive mounted as a drive
  std::string root;            // canonical host directory, or archive
  std::vector<Level> current;  // the drive's current directory, from its root
};

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// A path cut after its last separator: the directory, with that separator, and the name.
struct PathParts {
  std::string_view directory;
  std::string_view name;
};

PathParts SplitAtLastSeparator(std::string_view path) {
  const size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string_view CutPath(std::string_view path) {
  return path.substr(0, kMaxPathChars);
}

size_t DosLength(const std::vector<Level>& levels) {
  size_t length = levels.empty() ? 1 : 0;  // "\" alone for the root
  for (const Level& level : levels) length += 1 + level.dos.size();
  return length;
}

std::string DosDirectory(const std::vector<Level>& levels) {
  std::string path;
  for (const Level& level : levels) {
    if (!path.empty()) path += '\\';
    path += level.dos;
  }
  return path;
}

std::optional<std::string> Canonical(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return std::nullopt;
  return std::string(real);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// "X:" at the start of a path: the drive (0 = A:), or the current drive when there is none.
// False when what stands before the colon is not a letter.
bool TakeDrive(std::string_view& path, int currentDrive, int& drive) {
  drive = currentDrive;
  if (path.size() < 2 || path[1] != ':') return true;
  const char letter = UpperAscii(path[0]);
  if (letter < 'A' || letter > 'Z') return false;
  drive = letter - 'A';
  path.remove_prefix(2);
  return true;
}

// A file or directory that a DOS path names: its directory, and the last component.
struct Target {
  int drive = kDriveC;
  std::vector<Level> levels;
  std::string directoryHost;
  bool hasName = false;  // false for a path that ends in a separator, or a drive alone
  bool dotName = false;  // the path ends in "." or "..": it names a directory
  std::string dosName;
  std::string asTyped;
  std::shared_ptr<const DirTable> table;
  const DirEntry* entry = nullptr;  // the host entry that has this DOS name, if any
  HostObject object;                // what that entry is, looked at now
};

}  // namespace

struct Dos::Impl {
  std::array<Drive, kDriveCount> drives;
  int currentDrive = kDriveC;
  DirCache cache;
  std::vector<std::shared_ptr<const DirTable>> searches;  // most recent last
  std::string hostCurrentDirectory;
  std::string programPath;
  std::vector<std::string> arguments;

  HandleTable files;
  // What the host shows of the program's files; read from other threads.
  mutable std::mutex filesMutex;
  std::vector<std::pair<int, std::string>> openForReading;  // handle, DOS path
  std::string lastRead;  // the DOS path opened for reading last, until a search begins
  std::vector<std::string> filesWritten;

  bool Exists(int drive) const {
    return drive >= 0 && drive < kDriveCount && drives[drive].present;
  }

  // 0 for a drive that can be used, 15 for one that does not exist, 152 for a mounted
  // directory that has gone away.
  int DriveStatus(int drive) const {
    if (!Exists(drive)) return kDosInvalidDrive;
    struct stat st {};
    if (stat(drives[drive].root.c_str(), &st) != 0 ||
        !(S_ISDIR(st.st_mode) || (drives[drive].archive && S_ISREG(st.st_mode)))) {
      return kDosDriveNotReady;
    }
    return kDosOk;
  }

  // Takes the drive off the start of a path, as TakeDrive does, and checks that it can be
  // used. A bad letter or a drive that does not exist makes the path not found.
  int TakeUsableDrive(std::string_view& path, int& drive) const {
    if (!TakeDrive(path, currentDrive, drive)) return kDosPathNotFound;
    const int status = DriveStatus(drive);
    return status == kDosInvalidDrive ? kDosPathNotFound : status;
  }

  const std::string& HostPathOf(int drive, const std::vector<Level>& levels) const {
    return levels.empty() ? drives[drive].root : levels.back().hostPath;
  }

  // The entry of a directory that has a DOS name, looked at unless `examine` is false. In a
  // directory that cannot be read, the name is tried on the host as typed, in lower case and in
  // upper case.
  int FindEntry(int drive, const std::string& directoryHost, Target& target, bool examine = true) {
    int status = kDosOk;
    target.table = cache.Get(directoryHost, status);
    if (!target.table) return status;
    target.entry = target.table->FindDosName(target.dosName);
    if (target.entry == nullptr && target.table->listStatus != kDosOk) {
      for (const std::string& name : {target.asTyped, LowerAscii(target.asTyped), target.dosName}) {
        struct stat st {};
        if (lstat(JoinHostPath(directoryHost, name).c_str(), &st) != 0) continue;
        cache.AddKnownName(directoryHost, name);
        target.table = cache.Get(directoryHost, status);
        if (!target.table) return status;
        target.entry = target.table->FindHostName(name);
        break;
      }
    }
    if (target.entry != nullptr && examine) {
      target.object = cache.Examine(*target.table, *target.entry, drives[drive].root);
    }
    return kDosOk;
  }

  // Walks the directory part of a DOS path (no drive letter) from the drive's root or its
  // current directory. 3 for anything missing, not a directory, or beyond DOS's length.
  int WalkDirectory(int drive, std::string_view path, std::vector<Level>& levels) {
    levels = drives[drive].current;
    if (!path.empty() && IsSeparator(path.front())) {
      levels.clear();
      path.remove_prefix(1);
    }
    while (!path.empty()) {
      const size_t separator = std::find_if(path.begin(), path.end(), IsSeparator) - path.begin();
      const std::string_view component = path.substr(0, separator);
      path = separator == path.size() ? std::string_view() : path.substr(separator + 1);
      if (component.empty()) return kDosPathNotFound;  // two separators in a row
      if (component == ".") continue;
      if (component == "..") {
        if (!levels.empty()) levels.pop_back();  // the root's parent is the root
        continue;
      }
      Target step;
      if (!CanonicalComponent(component, step.dosName, step.asTyped)) return kDosPathNotFound;
      const int status = FindEntry(drive, HostPathOf(drive, levels), step);
      if (status >= kDosCriticalBase) return status;
      if (status != kDosOk || step.entry == nullptr || step.object.kind != HostKind::kDirectory) {
        return kDosPathNotFound;
      }
      levels.push_back({std::string(step.entry->hostName), step.entry->dosName, step.object.path});
    }
    return DosLength(levels) > kMaxDirectoryChars ? kDosPathNotFound : kDosOk;
  }

  // Finds what a DOS path names. The status concerns the drive and the directories only; the
  // last component may or may not exist (`target.entry`). `badName` is the status for a last
  // component that DOS refuses; `examine` as for FindEntry.
  int Locate(std::string_view dosPath, int badName, Target& target, bool examine = true) {
    std::string_view path = CutPath(dosPath);
    if (const int status = TakeUsableDrive(path, target.drive)) return status;
    const auto [directory, name] = SplitAtLastSeparator(path);
    if (const int status = WalkDirectory(target.drive, directory, target.levels)) return status;
    target.directoryHost = HostPathOf(target.drive, target.levels);
    if (name.empty()) return kDosOk;
    if (name == "." || name == "..") {
      if (const int status = WalkDirectory(target.drive, path, target.levels)) return status;
      target.directoryHost = HostPathOf(target.drive, target.levels);
      target.dotName = true;
      return kDosOk;
    }
    target.hasName = true;
    if (!CanonicalComponent(name, target.dosName, target.asTyped)) return badName;
    return FindEntry(target.drive, target.directoryHost, target, examine);
  }

  // The DOS names of a canonical host directory below a drive's root, level by level.
  bool LevelsOf(int drive, const std::string& hostPath, std::vector<Level>& levels) {
    const std::string& root = drives[drive].root;
    levels.clear();
    std::string directory = root;
    std::string_view rest = std::string_view(hostPath).substr(root == "/" ? 1 : root.size());
    while (!rest.empty()) {
      if (rest.front() == '/') {
        rest.remove_prefix(1);
        continue;
      }
      const size_t slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      int status = kDosOk;
      auto table = cache.Get(directory, status);
      if (!table) return false;
      const DirEntry* entry = table->FindHostName(name);
      if (entry == nullptr && table->listStatus != kDosOk) {
        cache.AddKnownName(directory, name);
        table = cache.Get(directory, status);
        if (!table) return false;
        entry = table->FindHostName(name);
      }
      if (entry == nullptr) return false;
      directory = JoinHostPath(directory, name);
      levels.push_back({std::string(entry->hostName), entry->dosName, directory});
    }
    return true;
  }

  // The drive whose root holds a canonical host path most closely; -1 for none.
  int DriveHolding(const std::string& hostPath) const {
    int best = -1;
    for (int drive = 0; drive < kDriveCount; ++drive) {
      if (DriveStatus(drive) != kDosOk || !HostPathInside(drives[drive].root, hostPath)) continue;
      if (best < 0 || drives[drive].root.size() > drives[best].root.size()) best = drive;
    }
    return best;
  }

  // The canonical form of a host path that may go on inside an archive: the part on the host
  // is resolved, and what follows an archive is a path inside it.
  std::optional<std::string> CanonicalThroughArchives(const std::string& path) {
    if (auto real = Canonical(path)) return real;
    for (size_t end = path.rfind('/'); end != std::string::npos && end > 0;
         end = path.rfind('/', end - 1)) {
      const auto real = Canonical(path.substr(0, end));
      if (!real) continue;
      struct stat st {};
      if (stat(real->c_str(), &st) != 0 || !cache.Archives().IsArchive(*real, st)) return {};
      std::string inside = *real;
      std::string_view rest = std::string_view(path).substr(end + 1);
      while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name == "..") return {};
        if (!name.empty() && name != ".") inside = JoinHostPath(inside, name);
      }
      return inside;
    }
    return {};
  }

  void StartInCurrentDirectory() {
    Drive& c = drives[kDriveC];
    const auto real = CanonicalThroughArchives(hostCurrentDirectory);
    if (!real || !HostPathInside(c.root, *real)) return;  // C: starts at its root
    std::vector<Level> levels;
    if (!LevelsOf(kDriveC, *real, levels)) return;
    if (DosLength(levels) > kMaxDirectoryChars) {
      // Keep the deepest part of the path that DOS can hold: C: starts higher up.
      size_t drop = 0;
      std::vector<Level> kept = levels;
      while (DosLength(kept) > kMaxDirectoryChars) {
        kept.erase(kept.begin());
        ++drop;
      }
      c.root = levels[drop - 1].hostPath;
      levels = std::move(kept);
      std::fprintf(stderr,
                   "DOS: the current directory is deeper than DOS can hold; drive C: is %s\n",
                   c.root.c_str());
    }
    c.current = std::move(levels);
  }

  void Remember(const std::shared_ptr<const DirTable>& table) {
    const auto same = std::find_if(searches.begin(), searches.end(),
                                   [&](const auto& known) { return known->id == table->id; });
    if (same != searches.end()) searches.erase(same);
    if (searches.size() >= kRecentSearches) searches.erase(searches.begin());
    searches.push_back(table);
  }

  // A search's table, held in `searches` while the search's call runs.
  const DirTable* Recall(int id) const {
    for (const auto& table : searches) {
      if (table->id == id) return table.get();
    }
    return nullptr;
  }

  // Where a file that a DOS path names is created or truncated, and the listing of the
  // directory it goes in.
  int PlaceToCreate(std::string_view dosPath, std::string& hostPath, bool& isNew, int& drive,
                    std::shared_ptr<const DirTable>* listed = nullptr) {
    Target target;
    if (const int status = Locate(dosPath, kDosPathNotFound, target)) return status;
    if (listed != nullptr) *listed = target.table;
    drive = target.drive;
    if (target.dotName) return kDosAccessDenied;
    if (cache.Archives().InArchive(target.directoryHost)) return kDosAccessDenied;  // read-only
    if (!target.hasName) return kDosPathNotFound;
    isNew = target.entry == nullptr;
    if (isNew) {
      hostPath = JoinHostPath(target.directoryHost, target.asTyped);
      return kDosOk;
    }
    // A file or device is truncated; a directory, or a link that leads nowhere or out of the
    // drive, is not replaced.
    if (target.object.kind != HostKind::kFile && target.object.kind != HostKind::kDevice) {
      return kDosAccessDenied;
    }
    // The name itself, not where a link leads: the open does not follow a link there.
    hostPath = JoinHostPath(target.directoryHost, target.entry->hostName);
    return kDosOk;
  }

  // Opens a host path of the drive (its directory canonical). The directory is pinned by a
  // descriptor first and must be the one DOS listed (`listed`, when the caller has its table),
  // and the name is opened relative to it without following a link, so a directory that the
  // host swaps for a link meanwhile cannot lead the open out of the drive.
  int OpenInside(const std::string& hostPath, int flags, const DirTable* listed, int& fd) {
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return kDosPathNotFound;
    const std::string directory = slash == 0 ? "/" : hostPath.substr(0, slash);
    const std::string name = hostPath.substr(slash + 1);
    std::shared_ptr<const DirTable> held;
    if (listed == nullptr || listed->hostPath != directory) {
      int status = kDosOk;
      held = cache.Get(directory, status);
      if (!held) return status;
      listed = held.get();
    }
    const int directoryFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0) {
      return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kDosPathNotFound
                                                                   : DosStatusOfErrno(errno);
    }
    struct stat st {};
    if (fstat(directoryFd, &st) != 0 || st.st_dev != listed->device || st.st_ino != listed->inode) {
      close(directoryFd);
      return kDosPathNotFound;
    }
    constexpr mode_t kNewFileMode = 0666;  // less the user's umask
    fd = openat(directoryFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    const int openErrno = errno;
    close(directoryFd);
    // A symbolic link as the name (one planted in a shared directory, say) is refused as a
    // file DOS may not touch: it is never followed, whatever it leads to.
    if (fd < 0) return openErrno == ELOOP ? kDosAccessDenied : DosStatusOfErrno(openErrno);
    return kDosOk;
  }

  // The quick open of a plain file or a device by its listed name: it must be the very file the
  // listing found (its inode on the directory's device), so nothing the host swapped in since,
  // a directory of the path included, is opened in its place. The open never waits on a pipe.
  // False, with nothing open, for anything else: a link, a folder or archive, a pipe, a file
  // gone or changed, a failure; the careful open then gives the answer.
  bool OpenListed(const Target& target, int& fd) {
    const DirEntry& entry = *target.entry;
    if (entry.hostInode == 0 || entry.hostType == DT_LNK) return false;
    const std::string path = JoinHostPath(target.directoryHost, entry.hostName);
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool opened =
        fstat(fd, &st) == 0 && st.st_dev == target.table->device && st.st_ino == entry.hostInode &&
        (S_ISCHR(st.st_mode) || (S_ISREG(st.st_mode) && !cache.Archives().IsArchive(path, st)));
    // A device reads as it would have opened without the flag; a plain file ignores it.
    if (opened && S_ISCHR(st.st_mode)) opened = fcntl(fd, F_SETFL, 0) == 0;
    if (!opened) {
      close(fd);
      fd = -1;
    }
    return opened;
  }

  int OpenForReading(const Target& target, int& fd) {
    if (OpenListed(target, fd)) return kDosOk;
    Target examined = target;
    examined.object = cache.Examine(*target.table, *target.entry, drives[target.drive].root);
    switch (examined.object.kind) {
      case HostKind::kFile:
      case HostKind::kDevice:
        break;
      case HostKind::kDirectory:
        return kDosAccessDenied;
      case HostKind::kMissing:
      case HostKind::kOther:
        return kDosFileNotFound;
    }
    return OpenInside(examined.object.path, O_RDONLY, target.table.get(), fd);
  }
};

Dos::Dos(DosOptions options) : impl_(std::make_unique<Impl>()) {
  Drive& c = impl_->drives[kDriveC];
  c.present = true;
  // A root that cannot be resolved now is kept as given: the drive answers as not ready.
  c.root = Canonical(options.cRoot).value_or(options.cRoot);
  if (options.hostCurrentDirectory) {
    impl_->hostCurrentDirectory = *options.hostCurrentDirectory;
  } else {
    char cwd[PATH_MAX];
    impl_->hostCurrentDirectory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  }
  impl_->StartInCurrentDirectory();
}

Dos::~Dos() = default;

bool Dos::MountDrive(char letter, const std::string& hostPath) {
  const char upper = UpperAscii(letter);
  if (upper < 'A' + kFirstMountable || upper > 'Z') return false;
  const auto root = Canonical(hostPath);
  struct stat st {};
  if (!root || stat(root->c_str(), &st) != 0) return false;
  const bool archive = S_ISREG(st.st_mode) && impl_->cache.Archives().IsArchive(*root, st);
  if (!S_ISDIR(st.st_mode) && !archive) return false;
  Drive& drive = impl_->drives[size_t(upper - 'A')];
  drive.present = true;
  drive.archive = archive;
  drive.root = *root;
  drive.current.clear();
  return true;
}

int64_t Dos::DiskSize(uint8_t drive) {
  const int index = drive == 0 ? impl_->currentDrive : drive - 1;
  if (impl_->DriveStatus(index) != kDosOk) return -1;
  struct statvfs fs {};
  if (statvfs(impl_->drives[size_t(index)].root.c_str(), &fs) != 0) return -1;
  return int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
}

uint8_t Dos::CurrentDrive() const {
  return uint8_t(impl_->currentDrive + 1);
}

std::string Dos::CurrentDirectory(uint8_t drive) {
  const int index = drive == 0 ? impl_->currentDrive : drive - 1;
  if (index < 0 || index >= kDriveCount) return {};
  std::string path = {char('A' + index), ':', '\\'};
  if (impl_->Exists(index)) path += DosDirectory(impl_->drives[size_t(index)].current);
  return path;
}

int Dos::ChangeDirectory(std::string_view dosPath) {
  std::string_view path = CutPath(dosPath);
  int drive = impl_->currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    // The drive is selected first, and stays selected when the directory change fails.
    if (!TakeDrive(path, impl_->currentDrive, drive) || !impl_->Exists(drive)) {
      return kDosInvalidDrive;
    }
    impl_->currentDrive = drive;
    if (path.empty()) return kDosOk;
  } else if (path.empty()) {
    return kDosPathNotFound;
  }
  if (const int status = impl_->DriveStatus(drive)) return status;
  std::vector<Level> levels;
  if (const int status = impl_->WalkDirectory(drive, path, levels)) return status;
  // A directory that cannot be listed would leave the program stranded in it. An archive's
  // folders were listed on the way.
  const std::string& hostPath = impl_->HostPathOf(drive, levels);
  if (!impl_->cache.Archives().InArchive(hostPath) && access(hostPath.c_str(), R_OK | X_OK) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosStatusOfErrno(errno);
  }
  impl_->drives[size_t(drive)].current = std::move(levels);
  return kDosOk;
}

int Dos::FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec) {
  HonourForcedEnd();
  {
    const std::lock_guard lock(impl_->filesMutex);
    impl_->lastRead.clear();
  }
  rec.directoryId = -1;
  std::string_view path = CutPath(pattern);
  int drive = impl_->currentDrive;
  if (const int status = impl_->TakeUsableDrive(path, drive)) return status;
  const auto [directory, name] = SplitAtLastSeparator(path);
  std::vector<Level> levels;
  if (const int status = impl_->WalkDirectory(drive, directory, levels)) return status;
  FcbName fcb;
  if (!ParsePattern(name, fcb)) return kDosFileNotFound;
  int status = kDosOk;
  const auto table = impl_->cache.Get(impl_->HostPathOf(drive, levels), status);
  HonourForcedEnd();  // a listing that a forced end cut short answers nothing true
  if (!table) return status;
  if (table->listStatus != kDosOk) return table->listStatus;
  impl_->Remember(table);
  rec.directoryId = table->id;
  rec.nextIndex = 0;
  rec.namePattern.assign(fcb.begin(), fcb.end());
  rec.searchAttr = attr;
  rec.drive = drive;
  rec.withDots = !levels.empty();
  return FindNext(rec);
}

int Dos::FindNext(SearchRec& rec) {
  HonourForcedEnd();
  const DirTable* table = impl_->Recall(rec.directoryId);
  if (!table || rec.namePattern.size() != FcbName().size() || !impl_->Exists(rec.drive)) {
    return kDosNoMoreFiles;
  }
  // A search for the volume label alone: these disks have none.
  if ((rec.searchAttr & ~(kAttrReadOnly | kAttrArchive)) == kAttrVolume) return kDosNoMoreFiles;
  EntryFilter filter;
  std::copy(rec.namePattern.begin(), rec.namePattern.end(), filter.pattern.begin());
  filter.directories = (rec.searchAttr & kAttrDirectory) != 0;
  filter.hidden = (rec.searchAttr & kAttrHidden) != 0;
  const size_t dots = rec.withDots ? 2 : 0;
  const size_t total = dots + table->entries.size();
  const std::string& root = impl_->drives[size_t(rec.drive)].root;
  while (rec.nextIndex < total) {
    const size_t index = rec.nextIndex++;
    if (index < dots) {
      const char* dotName = index == 0 ? "." : "..";
      if (!filter.directories || !FcbMatches(filter.pattern, FcbOf(dotName))) continue;
      rec.name = dotName;
      rec.attr = kAttrDirectory;
      rec.size = 0;
      return kDosOk;
    }
    const DirEntry& entry = table->entries[index - dots];
    if (!filter.Passes(entry)) continue;
    if (!table->Looked(index - dots)) table->LookAhead(index - dots, filter, impl_->cache.User());
    const EntryLook object = table->Look(index - dots, root, impl_->cache.User());
    HonourForcedEnd();
    uint8_t attr = entry.hidden ? kAttrHidden : 0;
    if (object.kind == HostKind::kDirectory) {
      if (!filter.directories) continue;
      attr |= kAttrDirectory;
    } else if (object.kind == HostKind::kFile) {
      if (!object.writable) attr |= kAttrReadOnly;
    } else {
      continue;  // devices, sockets, broken links and links out of the drive are not listed
    }
    rec.name = entry.dosName;
    rec.attr = attr;
    rec.size = uint32_t(std::min<uint64_t>(object.size, kMaxDosFileSize));
    return kDosOk;
  }
  return kDosNoMoreFiles;
}

void Dos::SetCommandLine(std::string_view programPath, std::string_view arguments) {
  impl_->programPath = std::string(programPath);
  impl_->arguments.clear();
  const std::string_view tail = arguments.substr(0, kMaxCommandTail);
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= kArgumentSeparatorMax) ++i;
    const size_t start = i;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) > kArgumentSeparatorMax) ++i;
    if (i > start) impl_->arguments.emplace_back(tail.substr(start, i - start));
  }
}

int Dos::ParamCount() const {
  return int(impl_->arguments.size());
}

std::string Dos::ParamStr(int n) const {
  if (n == 0) return impl_->programPath;
  if (n < 0 || n > ParamCount()) return {};
  return impl_->arguments[size_t(n - 1)];
}

std::optional<std::string> Dos::DosPathOfHost(const std::string& hostPath) {
  if (hostPath.empty()) return std::nullopt;
  const std::string absolute =
      hostPath.front() == '/' ? hostPath : JoinHostPath(impl_->hostCurrentDirectory, hostPath);
  const auto real = impl_->CanonicalThroughArchives(absolute);
  if (!real) return std::nullopt;
  struct stat st {};
  bool directory = false;
  if (stat(real->c_str(), &st) == 0) {
    if (!(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return std::nullopt;
    directory = S_ISDIR(st.st_mode) || impl_->cache.Archives().IsArchive(*real, st);
  } else {
    int status = kDosOk;  // inside an archive: a folder lists, a member does not
    directory = impl_->cache.Get(*real, status) != nullptr;
  }
  const int drive = impl_->DriveHolding(*real);
  if (drive < 0) return std::nullopt;
  std::vector<Level> levels;
  if (!impl_->LevelsOf(drive, *real, levels)) return std::nullopt;
  std::string path = {char('A' + drive), ':', '\\'};
  path += DosDirectory(levels);
  if (directory && !levels.empty()) path += '\\';
  return path;
}

int Dos::ResolveExisting(std::string_view dosPath, std::string& hostPath) {
  Target target;
  if (const int status = impl_->Locate(dosPath, kDosFileNotFound, target)) return status;
  if (!target.hasName) {  // a directory: "C:\ART\", "..", a drive alone
    hostPath = target.directoryHost;
    return kDosOk;
  }
  if (target.entry == nullptr || target.object.kind == HostKind::kMissing ||
      target.object.kind == HostKind::kOther) {
    return kDosFileNotFound;
  }
  hostPath = target.object.path;
  return kDosOk;
}

int Dos::ResolveForCreate(std::string_view dosPath, std::string& hostPath) {
  bool isNew = false;
  int drive = 0;
  return impl_->PlaceToCreate(dosPath, hostPath, isNew, drive);
}

int Dos::OpenForReading(std::string_view dosPath, int& handle) {
  HonourForcedEnd();
  handle = -1;
  Target target;
  if (const int status = impl_->Locate(dosPath, kDosFileNotFound, target, /*examine=*/false)) {
    return status;
  }
  if (target.dotName) return kDosAccessDenied;
  if (!target.hasName || target.entry == nullptr) return kDosFileNotFound;
  OpenFile file;
  const ArchiveIndex* archive = target.table->archive.get();
  const int status = archive != nullptr ? archive->OpenMember(target.entry->node, file.member)
                                        : impl_->OpenForReading(target, file.fd);
  HonourForcedEnd();  // an archive read that a forced end cut short answers nothing true
  if (archive != nullptr && status == kDosReadFault &&
      archive->Node(target.entry->node).size > kMaxMemberBytes) {
    impl_->cache.Archives().AddNote(JoinHostPath(target.table->hostPath, target.entry->hostName) +
                                    ": not opened: larger than the " +
                                    std::to_string(kMaxMemberBytes >> 20) + " MiB a member may be");
  }
  if (status != kDosOk) return status;
  handle = impl_->files.Add(std::move(file));
  std::string path = {char('A' + target.drive), ':', '\\'};
  path += DosDirectory(target.levels);
  if (!target.levels.empty()) path += '\\';
  path += target.dosName;
  const std::lock_guard lock(impl_->filesMutex);
  impl_->lastRead = path;
  impl_->openForReading.emplace_back(handle, std::move(path));
  return kDosOk;
}

int Dos::CreateForWriting(std::string_view dosPath, int& handle) {
  HonourForcedEnd();
  handle = -1;
  std::string hostPath;
  bool isNew = false;
  int drive = 0;
  std::shared_ptr<const DirTable> listed;
  if (const int status = impl_->PlaceToCreate(dosPath, hostPath, isNew, drive, &listed)) {
    return status;
  }
  OpenFile file;
  const int flags = O_WRONLY | O_TRUNC | (isNew ? O_CREAT : 0);
  if (const int status = impl_->OpenInside(hostPath, flags, listed.get(), file.fd)) return status;
  file.writing = true;
  const size_t slash = hostPath.rfind('/');
  file.directory = slash == 0 ? "/" : hostPath.substr(0, slash);
  impl_->cache.Forget(file.directory);
  handle = impl_->files.Add(std::move(file));
  const std::lock_guard lock(impl_->filesMutex);
  auto& written = impl_->filesWritten;
  if (std::find(written.begin(), written.end(), hostPath) == written.end()) {
    written.push_back(hostPath);
  }
  return kDosOk;
}

int Dos::Read(int handle, void* buffer, size_t bytes, size_t& done) {
  done = 0;
  OpenFile* file = impl_->files.Find(handle);
  return file == nullptr ? kDosInvalidHandle : file->Read(buffer, bytes, done);
}

int Dos::Write(int handle, const void* buffer, size_t bytes, size_t& done) {
  done = 0;
  OpenFile* file = impl_->files.Find(handle);
  return file == nullptr ? kDosInvalidHandle : file->Write(buffer, bytes, done);
}

int Dos::Seek(int handle, int64_t position) {
  OpenFile* file = impl_->files.Find(handle);
  return file == nullptr ? kDosInvalidHandle : file->Seek(position);
}

int Dos::FileSize(int handle, uint64_t& size) {
  size = 0;
  OpenFile* file = impl_->files.Find(handle);
  return file == nullptr ? kDosInvalidHandle : file->Size(size);
}

int Dos::Close(int handle) {
  std::optional<OpenFile> file = impl_->files.Take(handle);
  if (!file) return kDosInvalidHandle;
  if (file->writing) impl_->cache.Forget(file->directory);
  {
    const std::lock_guard lock(impl_->filesMutex);
    std::erase_if(impl_->openForReading,
                  [handle](const auto& open) { return open.first == handle; });
  }
  return file->Close();
}

std::string Dos::FileOpenForReading() const {
  const std::lock_guard lock(impl_->filesMutex);
  return impl_->openForReading.empty() ? std::string() : impl_->openForReading.back().second;
}

std::string Dos::FileLastRead() const {
  const std::lock_guard lock(impl_->filesMutex);
  return impl_->lastRead;
}

std::vector<std::string> Dos::FilesWritten() const {
  const std::lock_guard lock(impl_->filesMutex);
  return impl_->filesWritten;
}

std::vector<std::string> Dos::ArchiveNotes() const {
  return impl_->cache.Archives().Notes();
}

void Dos::SetForcedEnd(const std::atomic<bool>* requested, std::function<void()> end) {
  impl_->cache.Archives().SetStop(requested);
  forcedEndRequested_ = requested;
  forcedEnd_ = std::move(end);
}

void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
  const size_t last = path.find_last_of("\\:");
  const size_t nameStart = last == std::string_view::npos ? 0 : last + 1;
  const std::string_view rest = path.substr(nameStart);
  const size_t dot = rest.find('.');
  dir = std::string(path.substr(0, std::min(nameStart, kSplitDirChars)));
  name = std::string(rest.substr(0, std::min(dot, kSplitNameChars)));
  ext =
      dot == std::string_view::npos ? std::string() : std::string(rest.substr(dot, kSplitExtChars));
}

}  // namespace pc
