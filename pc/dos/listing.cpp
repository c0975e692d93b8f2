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
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include "pc/dos/archive.h"
#include "pc/dos/errors.h"

namespace pc {
namespace {

// A directory changed within this long before its listing may change again without a new
// time stamp (a jiffy on local disks, two seconds on FAT): such a listing is not reused.
constexpr int64_t kRacyMarginNs = 3'000'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr size_t kMaxTables = 64;
// A search's first look ahead, and the most it looks at in one go (a forced end waits for it).
constexpr size_t kFirstLookAhead = 64;
constexpr size_t kMaxLookAhead = 16384;
// Entries looked at ahead are shared out among threads, each with at least this many.
constexpr size_t kLooksPerThread = 512;
constexpr size_t kMaxLookThreads = 4;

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

// The names of a directory as they were read: their bytes one after another.
struct RawNames {
  struct Entry {
    size_t offset = 0;
    uint32_t size = 0;
    uint8_t type = DT_UNKNOWN;
    uint32_t node = 0;  // of an archive's member
    uint64_t inode = 0;
  };
  std::vector<char> bytes;
  std::vector<Entry> entries;

  void Add(std::string_view name, uint8_t type, uint32_t node = 0, uint64_t inode = 0) {
    entries.push_back({bytes.size(), uint32_t(name.size()), type, node, inode});
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  std::string_view Name(const Entry& entry) const {
    return std::string_view(bytes.data() + entry.offset, entry.size);
  }
};

// Reads the names of a directory, which `known` describes; false with errno set when it cannot
// be read.
bool ReadNames(const std::string& path, const struct stat& known, RawNames& names) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The directory that was opened must be the one that was meant, not one the host swapped in.
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != known.st_dev || opened.st_ino != known.st_ino) {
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
    names.Add(name, entry->d_type, 0, uint64_t(entry->d_ino));
  }
  const int readErrno = errno;
  closedir(dir);
  errno = readErrno;
  return readErrno == 0;
}

// The entries' places in byte order of their names, each name once. Most names of a big
// directory differ within a few bytes after what they all share, so those bytes, read once as a
// number, decide nearly every comparison without reading the names again.
std::vector<uint32_t> ByteOrder(const RawNames& raw) {
  struct Key {
    uint64_t bytes;  // the 8 bytes after the shared start, big-endian, zero past the end
    uint32_t entry;
  };
  size_t shared = raw.entries.empty() ? 0 : raw.entries.front().size;
  const std::string_view first = raw.entries.empty() ? "" : raw.Name(raw.entries.front());
  for (const RawNames::Entry& entry : raw.entries) {
    const std::string_view name = raw.Name(entry);
    size_t same = 0;
    while (same < shared && same < name.size() && name[same] == first[same]) ++same;
    shared = same;
  }
  std::vector<Key> keys(raw.entries.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string_view name = raw.Name(raw.entries[i]);
    uint64_t bytes = 0;
    for (size_t at = shared; at < shared + sizeof bytes; ++at) {
      bytes = bytes << 8 | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0);
    }
    keys[i] = {bytes, uint32_t(i)};
  }
  // Host names hold no zero byte, so a name that ends sorts before any that goes on.
  const size_t decided = shared + sizeof(uint64_t);
  const auto rest = [&](uint32_t entry) {
    const std::string_view name = raw.Name(raw.entries[entry]);
    return name.size() > decided ? name.substr(decided) : std::string_view();
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.bytes != b.bytes) return a.bytes < b.bytes;
    return rest(a.entry) < rest(b.entry);  // string_view compares bytes as unsigned
  });
  std::vector<uint32_t> order;
  order.reserve(keys.size());
  for (const Key& key : keys) {
    if (!order.empty() && raw.Name(raw.entries[order.back()]) == raw.Name(raw.entries[key.entry]))
      continue;
    order.push_back(key.entry);
  }
  return order;
}

std::shared_ptr<DirTable> BuildTable(const std::string& hostPath, const RawNames& raw,
                                     int listStatus, NameMemory& memory) {
  const std::vector<uint32_t> order = ByteOrder(raw);
  auto table = std::make_shared<DirTable>();
  table->entries.resize(order.size());
  // The names are laid out again in byte order: every later pass reads them front to back.
  size_t bytes = 0;
  for (const uint32_t i : order) bytes += raw.entries[i].size + 1;
  table->hostNames.reserve(bytes);
  for (size_t i = 0; i < order.size(); ++i) {
    const RawNames::Entry& from = raw.entries[order[i]];
    const std::string_view name = raw.Name(from);
    DirEntry& entry = table->entries[i];
    entry.hostName = std::string_view(table->hostNames.data() + table->hostNames.size(), from.size);
    table->hostNames.insert(table->hostNames.end(), name.begin(), name.end());
    table->hostNames.push_back('\0');  // the name as the host's calls take it
    entry.hostType = from.type;
    entry.node = from.node;
    entry.hostInode = from.inode;
    entry.hidden = name.front() == '.';
  }
  std::vector<std::string_view> hostNames;
  hostNames.reserve(order.size());
  for (const DirEntry& entry : table->entries) hostNames.push_back(entry.hostName);
  std::vector<std::string> dosNames = AssignDosNames(hostNames, &memory, &table->byDosName);
  for (size_t i = 0; i < order.size(); ++i) {
    DirEntry& entry = table->entries[i];
    entry.fcb = FcbOf(dosNames[i]);
    entry.dosName = std::move(dosNames[i]);
  }
  table->hostPath = hostPath;
  table->listStatus = listStatus;
  table->readOnlyMedium = ReadOnlyMedium(hostPath);
  return table;
}

// An archive on the host is a directory to DOS.
bool IsArchiveFile(ArchiveShelf* archives, const std::string& path) {
  struct stat st {};
  return archives != nullptr && stat(path.c_str(), &st) == 0 && archives->IsArchive(path, st);
}

// What the processors this program runs on can do at once. Where no thread can be started
// (the web page's build), ShareOut finds that out and does the work on this one.
size_t UsableProcessors() {
  static const size_t count = std::max(std::thread::hardware_concurrency(), 1u);
  return count;
}

// Runs `work` over the whole of `items` in parts, on as many threads as fit; each part on
// one thread, every thread joined before it returns. Without a thread to be had, this thread
// does the rest.
template <typename Item, typename Work>
void ShareOut(std::span<Item> items, const Work& work) {
  const size_t threads =
      std::min({UsableProcessors(), kMaxLookThreads, items.size() / kLooksPerThread});
  if (threads <= 1) {
    work(items);
    return;
  }
  const size_t part = (items.size() + threads - 1) / threads;
  size_t next = part;  // the first part stays on this thread
  // Joined on every way out, an exception from this thread's part included.
  struct Helpers {
    std::vector<std::thread> running;
    ~Helpers() {
      for (std::thread& thread : running) thread.join();
    }
  } helpers;
  helpers.running.reserve(threads - 1);
  try {
    for (; next < items.size(); next += part) {
      helpers.running.emplace_back(work, items.subspan(next, std::min(part, items.size() - next)));
    }
  } catch (const std::exception&) {
    // no thread to be had now
  }
  work(items.first(part));
  if (next < items.size()) work(items.subspan(next));
}

// An entry looked at ahead of a search: what a look when asked would have found.
struct AheadLook {
  uint32_t index = 0;
  DirTable::KeptLook::State state = DirTable::KeptLook::kNone;  // kNone: not looked at after all
  bool judged = false;  // judged as an archive here, a judgement to keep
  bool archive = false;
  FileIdentity file;
  EntryLook look;
};

void LookAtEntries(const DirTable& table, int directory, const Credentials& user,
                   std::span<AheadLook> looks) {
  std::string path;
  for (AheadLook& ahead : looks) {
    const DirEntry& entry = table.entries[ahead.index];
    struct stat st {};
    if (fstatat(directory, entry.hostName.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ahead.state = DirTable::KeptLook::kAhead;  // gone: nothing to list
      continue;
    }
    if (S_ISLNK(st.st_mode)) {  // where it leads depends on the drive: looked at when asked
      ahead.state = DirTable::KeptLook::kLink;
      continue;
    }
    EntryLook& look = ahead.look;
    look.kind = KindOf(st);
    if (look.kind == HostKind::kFile) look.size = uint64_t(st.st_size);
    look.writable = !table.readOnlyMedium && user.MayWrite(st);
    if (table.archives != nullptr && ArchiveShelf::MayBeOne(entry.hostName, st)) {
      try {
        path = JoinHostPath(table.hostPath, entry.hostName);
      } catch (const std::bad_alloc&) {
        return;  // the rest are looked at when asked
      }
      const std::optional<bool> known = table.archives->Known(path, st);
      if (known) {
        ahead.archive = *known;
      } else {
        ahead.file = FileIdentity::Of(st);
        ahead.archive = ArchiveShelf::JudgeIn(directory, entry.hostName.data(), path, ahead.file,
                                              table.archives->Stop());
        ahead.judged = true;
      }
      if (ahead.archive) look = {HostKind::kDirectory, 0, false};
    }
    ahead.state = DirTable::KeptLook::kAhead;
  }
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
  const uint32_t* index = byDosName.Find(dosName);
  return index == nullptr ? nullptr : &entries[*index];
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
  if (kept.state == KeptLook::kAsked || (kept.state == KeptLook::kAhead && !superseded_)) {
    kept.state = KeptLook::kAsked;
    return kept.look;
  }
  const std::string path = JoinHostPath(hostPath, entries[index].hostName);
  struct stat st {};
  EntryLook look;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      kept.state = KeptLook::kLink;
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
  kept = {KeptLook::kAsked, look};
  return look;
}

void DirTable::LookAhead(size_t index, const EntryFilter& filter, const Credentials& user) const {
  if (archive || superseded_) return;
  if (looks_.size() != entries.size()) looks_.resize(entries.size());
  aheadWindow_ = aheadWindow_ == 0 ? kFirstLookAhead : std::min(aheadWindow_ * 2, kMaxLookAhead);
  std::vector<AheadLook> ahead;
  for (size_t i = index; i < entries.size() && ahead.size() < aheadWindow_; ++i) {
    if (looks_[i].state != KeptLook::kNone || !filter.Passes(entries[i])) continue;
    ahead.emplace_back();
    ahead.back().index = uint32_t(i);
  }
  if (ahead.empty()) return;
  const int directory = open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;  // each is looked at when asked
  ShareOut(std::span(ahead),
           [&](std::span<AheadLook> part) { LookAtEntries(*this, directory, user, part); });
  close(directory);
  // In the order a search would have asked, so the archives' memory fills as it would have.
  for (const AheadLook& looked : ahead) {
    if (looked.state == KeptLook::kNone) continue;
    if (looked.judged) {
      archives->Remember(JoinHostPath(hostPath, entries[looked.index].hostName), looked.file,
                         looked.archive);
    }
    looks_[looked.index] = {looked.state, looked.look};
  }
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
  RawNames raw;
  int listStatus = kDosOk;
  if (!ReadNames(hostPath, st, raw)) {
    listStatus = DosStatusOfErrno(errno);
    raw = RawNames();
    // A directory that may be passed through but not read still knows the names tried in it.
    if (const auto known = knownNames_.find(hostPath); known != knownNames_.end()) {
      for (const std::string& name : known->second) raw.Add(name, DT_UNKNOWN);
    }
  }
  std::shared_ptr<DirTable> table = BuildTable(hostPath, raw, listStatus, names_[hostPath]);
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
  RawNames raw;
  for (const uint32_t child : archive->Node(uint32_t(folder)).children) {
    const ArchiveNode& member = archive->Node(child);
    raw.Add(member.name, uint8_t(member.folder ? DT_DIR : DT_REG), child);
  }
  std::shared_ptr<DirTable> table = BuildTable(hostPath, raw, kDosOk, names_[hostPath]);
  table->id = nextId_++;
  table->readOnlyMedium = true;
  table->racy = false;
  table->archive = archive;
  Keep(hostPath, table);
  return table;
}

void DirCache::Keep(const std::string& hostPath, std::shared_ptr<const DirTable> table) {
  if (tables_.size() >= kMaxTables) {  // searches in progress keep their own
    for (const auto& [path, old] : tables_) old->Supersede();
    tables_.clear();
  }
  std::shared_ptr<const DirTable>& kept = tables_[hostPath];
  if (kept) kept->Supersede();
  kept = std::move(table);
}

void DirCache::Forget(const std::string& hostPath) {
  if (const auto it = tables_.find(hostPath); it != tables_.end()) {
    it->second->Supersede();
    tables_.erase(it);
  }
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
