#include "pc/dos/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "pc/dos/archive.h"
#include "pc/dos/errors.h"

namespace pc {
namespace {

// A directory changed within this long before its listing may change again without a new
// time stamp (a jiffy on local disks, two seconds on FAT): such a listing is not reused.
constexpr int64_t kRacyMarginNs = 3'000'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr size_t kMaxTables = 64;

int64_t Nanoseconds(const timespec& t) {
  return int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

HostKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return HostKind::kFile;
  if (S_ISDIR(st.st_mode)) return HostKind::kDirectory;
  if (S_ISCHR(st.st_mode)) return HostKind::kDevice;
  return HostKind::kOther;
}

bool ReadOnlyMedium(const std::string& path) {
  struct statvfs fs {};
  return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

struct RawEntry {
  std::string name;
  uint8_t type;
  uint32_t node = 0;  // of an archive's member
};

// Reads the names of a directory; false with errno set when it cannot be read.
bool ReadNames(const std::string& path, std::vector<RawEntry>& names) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The directory that was opened must be the one that was meant, not one the host swapped in.
  char opened[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), opened, sizeof opened);
  if (length >= 0 && std::string_view(opened, size_t(length)) != path) {
    close(fd);
    errno = ENOENT;
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back({std::string(name), entry->d_type});
  }
  const int readErrno = errno;
  closedir(dir);
  errno = readErrno;
  return readErrno == 0;
}

std::shared_ptr<DirTable> BuildTable(const std::string& hostPath, std::vector<RawEntry> raw,
                                     int listStatus, NameMemory& memory) {
  std::sort(raw.begin(), raw.end(), [](const RawEntry& a, const RawEntry& b) {
    return a.name < b.name;  // std::string compares bytes as unsigned: byte order
  });
  raw.erase(std::unique(raw.begin(), raw.end(),
                        [](const RawEntry& a, const RawEntry& b) { return a.name == b.name; }),
            raw.end());
  std::vector<std::string> hostNames;
  hostNames.reserve(raw.size());
  for (RawEntry& entry : raw) hostNames.push_back(std::move(entry.name));
  std::vector<std::string> dosNames = AssignDosNames(hostNames, &memory);

  auto table = std::make_shared<DirTable>();
  table->hostPath = hostPath;
  table->listStatus = listStatus;
  table->readOnlyMedium = ReadOnlyMedium(hostPath);
  table->entries.resize(raw.size());
  table->byDosName.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    DirEntry& entry = table->entries[i];
    entry.fcb = FcbOf(dosNames[i]);
    entry.hostType = raw[i].type;
    entry.hidden = hostNames[i].front() == '.';
    entry.node = raw[i].node;
    entry.hostName = std::move(hostNames[i]);
    table->byDosName.emplace(dosNames[i], uint32_t(i));
    entry.dosName = std::move(dosNames[i]);
  }
  return table;
}

// An archive on the host is a directory to DOS.
bool IsArchiveFile(ArchiveShelf* archives, const std::string& path) {
  struct stat st {};
  return archives != nullptr && stat(path.c_str(), &st) == 0 && archives->IsArchive(path, st);
}

}  // namespace

bool HostPathInside(const std::string& root, std::string_view path) {
  if (root == "/") return path.starts_with('/');
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

Credentials Credentials::OfProcess() {
  Credentials credentials;
  credentials.user = geteuid();
  credentials.group = getegid();
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    credentials.groups.resize(size_t(count));
    credentials.groups.resize(size_t(std::max(getgroups(count, credentials.groups.data()), 0)));
  }
  return credentials;
}

bool Credentials::MayWrite(const struct stat& st) const {
  if (user == 0) return true;
  if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == group || std::find(groups.begin(), groups.end(), st.st_gid) != groups.end()) {
    return (st.st_mode & S_IWGRP) != 0;
  }
  return (st.st_mode & S_IWOTH) != 0;
}

HostObject ExamineHostPath(const std::string& path, const std::string& driveRoot) {
  HostObject object;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return object;
  object.path = path;
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    // A broken link or a loop has no target; a target outside the drive is not followed.
    if (realpath(path.c_str(), target) == nullptr || stat(target, &st) != 0) return object;
    if (!HostPathInside(driveRoot, target)) {
      object.kind = HostKind::kOther;
      return object;
    }
    object.path = target;
  }
  object.kind = KindOf(st);
  if (object.kind == HostKind::kFile) {
    object.size = uint64_t(st.st_size);
    // The target may lie on another file system: the host's own judgement, ACLs and all.
    object.writable = faccessat(AT_FDCWD, object.path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  return object;
}

const DirEntry* DirTable::FindDosName(const std::string& dosName) const {
  const auto it = byDosName.find(dosName);
  return it == byDosName.end() ? nullptr : &entries[it->second];
}

const DirEntry* DirTable::FindHostName(std::string_view hostName) const {
  const auto it = std::lower_bound(
      entries.begin(), entries.end(), hostName,
      [](const DirEntry& entry, std::string_view name) { return entry.hostName < name; });
  return it != entries.end() && it->hostName == hostName ? &*it : nullptr;
}

EntryLook DirTable::Look(size_t index, const std::string& driveRoot,
                         const Credentials& user) const {
  if (archive) {
    const ArchiveNode& member = archive->Node(entries[index].node);
    return {member.folder ? HostKind::kDirectory : HostKind::kFile, member.size, false};
  }
  if (looks_.size() != entries.size()) looks_.resize(entries.size());
  KeptLook& kept = looks_[index];
  if (kept.known) return kept.look;
  const std::string path = JoinHostPath(hostPath, entries[index].hostName);
  struct stat st {};
  EntryLook look;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      const HostObject object = ExamineHostPath(path, driveRoot);
      if (object.kind == HostKind::kFile && IsArchiveFile(archives, object.path)) {
        return {HostKind::kDirectory, 0, false};
      }
      return {object.kind, object.size, object.writable};
    }
    look.kind = KindOf(st);
    if (look.kind == HostKind::kFile) look.size = uint64_t(st.st_size);
    look.writable = !readOnlyMedium && user.MayWrite(st);
    if (archives != nullptr && archives->IsArchive(path, st))
      look = {HostKind::kDirectory, 0, false};
  }
  kept = {true, look};
  return look;
}

std::shared_ptr<const DirTable> DirCache::Get(const std::string& hostPath, int& status) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOTDIR) return ArchiveTable(hostPath, nullptr, status);  // in an archive?
    status = error == ENOENT ? kDosPathNotFound : DosStatusOfErrno(error);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) return ArchiveTable(hostPath, &st, status);
  if (!S_ISDIR(st.st_mode)) {
    status = kDosPathNotFound;
    return nullptr;
  }
  status = kDosOk;
  const int64_t modifiedNs = Nanoseconds(st.st_mtim);
  const int64_t changedNs = Nanoseconds(st.st_ctim);
  if (const auto it = tables_.find(hostPath); it != tables_.end()) {
    const DirTable& cached = *it->second;
    if (!cached.racy && cached.device == st.st_dev && cached.inode == st.st_ino &&
        cached.modifiedNs == modifiedNs && cached.changedNs == changedNs) {
      return it->second;
    }
  }
  const int64_t listedNs = NowNs();
  std::vector<RawEntry> raw;
  int listStatus = kDosOk;
  if (!ReadNames(hostPath, raw)) {
    listStatus = DosStatusOfErrno(errno);
    raw.clear();
    // A directory that may be passed through but not read still knows the names tried in it.
    if (const auto known = knownNames_.find(hostPath); known != knownNames_.end()) {
      for (const std::string& name : known->second) raw.push_back({name, DT_UNKNOWN});
    }
  }
  std::shared_ptr<DirTable> table =
      BuildTable(hostPath, std::move(raw), listStatus, names_[hostPath]);
  table->id = nextId_++;
  table->device = st.st_dev;
  table->inode = st.st_ino;
  table->modifiedNs = modifiedNs;
  table->changedNs = changedNs;
  table->racy = modifiedNs >= listedNs - kRacyMarginNs;
  table->archives = &archives_;
  Keep(hostPath, table);
  return table;
}

std::shared_ptr<const DirTable> DirCache::ArchiveTable(const std::string& hostPath,
                                                       const struct stat* known, int& status) {
  std::string inner;
  const std::shared_ptr<const ArchiveIndex> archive = archives_.Holding(hostPath, inner, known);
  const int64_t folder = archive ? archive->FindFolder(inner) : -1;
  if (folder < 0) {
    status = kDosPathNotFound;
    return nullptr;
  }
  status = kDosOk;
  if (const auto it = tables_.find(hostPath);
      it != tables_.end() && it->second->archive == archive) {
    return it->second;
  }
  std::vector<RawEntry> raw;
  for (const uint32_t child : archive->Node(uint32_t(folder)).children) {
    const ArchiveNode& member = archive->Node(child);
    raw.push_back({member.name, uint8_t(member.folder ? DT_DIR : DT_REG), child});
  }
  std::shared_ptr<DirTable> table = BuildTable(hostPath, std::move(raw), kDosOk, names_[hostPath]);
  table->id = nextId_++;
  table->readOnlyMedium = true;
  table->racy = false;
  table->archive = archive;
  Keep(hostPath, table);
  return table;
}

void DirCache::Keep(const std::string& hostPath, std::shared_ptr<const DirTable> table) {
  if (tables_.size() >= kMaxTables) tables_.clear();  // searches in progress keep their own
  tables_[hostPath] = std::move(table);
}

HostObject DirCache::Examine(const DirTable& table, const DirEntry& entry,
                             const std::string& driveRoot) {
  const std::string path = JoinHostPath(table.hostPath, entry.hostName);
  if (table.archive) {
    const ArchiveNode& member = table.archive->Node(entry.node);
    return {member.folder ? HostKind::kDirectory : HostKind::kFile, path, member.size, false};
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && archives_.IsArchive(path, st)) {
    return {HostKind::kDirectory, path, 0, false};
  }
  HostObject object = ExamineHostPath(path, driveRoot);
  if (object.kind == HostKind::kFile && object.path != path &&
      IsArchiveFile(&archives_, object.path)) {
    object.kind = HostKind::kDirectory;  // a link to an archive inside the drive
    object.size = 0;
    object.writable = false;
  }
  return object;
}

void DirCache::AddKnownName(const std::string& hostPath, const std::string& hostName) {
  std::vector<std::string>& names = knownNames_[hostPath];
  if (std::find(names.begin(), names.end(), hostName) == names.end()) names.push_back(hostName);
  tables_.erase(hostPath);
}

}  // namespace pc
