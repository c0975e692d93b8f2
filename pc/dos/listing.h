#pragma once
// Host directories as DOS sees them: one table per directory listing (host names in byte order,
// their DOS names and directory-entry forms, and what each entry is), kept until the directory
// changes; and the look at a host object that follows links only while they stay inside the
// drive. An archive, and each folder in it, is a directory too: its table lists the members.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/dos/archive.h"
#include "pc/dos/names.h"

namespace pc {

// True when `path` is `root` or lies below it; both canonical host paths.
bool HostPathInside(const std::string& root, std::string_view path);
std::string JoinHostPath(const std::string& directory, std::string_view name);

enum class HostKind : uint8_t {
  kMissing,    // gone, a broken link, a link loop
  kFile,       // a plain file
  kDirectory,  // a directory
  kDevice,     // a character device: opened by name, never listed
  kOther,      // sockets, pipes, block devices, links that leave the drive
};

// Who the program runs as, for the read-only attribute.
struct Credentials {
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> groups;

  static Credentials OfProcess();
  // What the permission bits let this user do; root may write whatever they say.
  bool MayWrite(const struct stat& st) const;
};

struct HostObject {
  HostKind kind = HostKind::kMissing;
  std::string path;  // canonical: a link's target
  uint64_t size = 0;
  bool writable = true;
};

// Looks at a host path now; a link is followed only when its target is inside `driveRoot`.
HostObject ExamineHostPath(const std::string& path, const std::string& driveRoot);

// What a listed entry is: its kind, size and whether it may be written.
struct EntryLook {
  HostKind kind = HostKind::kMissing;
  uint64_t size = 0;
  bool writable = true;
};

struct DirEntry {
  std::string_view hostName;  // in its table's hostNames, a zero byte after it
  std::string dosName;
  FcbName fcb;
  uint8_t hostType = 0;    // d_type from the listing; DT_DIR saves a look at the entry
  bool hidden = false;     // a host name beginning with a dot
  uint32_t node = 0;       // in an archive's table: the member's node
  uint64_t hostInode = 0;  // from the listing; 0 when it gave none
};

// Which entries a search returns, as far as the names and the listing's types tell.
struct EntryFilter {
  FcbName pattern;
  bool hidden = false;       // entries whose host names begin with a dot
  bool directories = false;  // entries the listing says are directories

  bool Passes(const DirEntry& entry) const {
    return FcbMatches(pattern, entry.fcb) && (hidden || !entry.hidden) &&
           (directories || entry.hostType != DT_DIR);
  }
};

struct DirTable {
  DirTable() = default;
  DirTable(const DirTable&) = delete;  // the entries' names lie in this table's bytes
  DirTable& operator=(const DirTable&) = delete;

  int id = 0;
  std::string hostPath;           // canonical
  int listStatus = 0;             // 0, or the DOS status of a directory that could not be read
  bool readOnlyMedium = false;    // a file system mounted read-only: nothing may be written
  std::vector<char> hostNames;    // the bytes of every entry's host name
  std::vector<DirEntry> entries;  // host names in byte order
  ShortNameTable byDosName;       // an entry's index by its DOS name
  // The archive that a folder's table lists, or nothing for a host directory.
  std::shared_ptr<const ArchiveIndex> archive;
  ArchiveShelf* archives = nullptr;  // a host directory's: which of its files are archives

  const DirEntry* FindDosName(const std::string& dosName) const;
  const DirEntry* FindHostName(std::string_view hostName) const;

  // An entry as a directory entry on a DOS disk shows it: looked at once per listing, like the
  // names. Links are looked at every time, since where they lead depends on the drive.
  EntryLook Look(size_t index, const std::string& driveRoot, const Credentials& user) const;
  // Whether a look ahead has nothing to add for an entry: it was looked at, or it is a link.
  bool Looked(size_t index) const {
    return index < looks_.size() && looks_[index].state != KeptLook::kNone;
  }
  // Looks at the entries from `index` on that a search returns, before it asks for them: a
  // window that doubles each time, so a search that stops early pays for at most as many
  // again. Many entries are shared out among a few threads; the looks are the same.
  void LookAhead(size_t index, const EntryFilter& filter, const Credentials& user) const;
  // The directory has changed since this listing: what was looked at ahead and not yet asked
  // for is looked at again when it is, as a search over the listing always has.
  void Supersede() const { superseded_ = true; }

  // What the cache compares to know the directory has not changed.
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool racy = true;  // changed too close to the listing to trust its time stamp

  // What is kept of an entry's look.
  struct KeptLook {
    enum State : uint8_t {
      kNone,
      kAsked,  // looked at when a search asked
      kAhead,  // looked at before a search asked for it
      kLink,   // looked at every time
    };
    State state = kNone;
    EntryLook look;
  };

 private:
  mutable std::vector<KeptLook> looks_;
  mutable size_t aheadWindow_ = 0;
  mutable bool superseded_ = false;
};

// The tables of recently listed directories.
class DirCache {
 public:
  DirCache() : user_(Credentials::OfProcess()) {}

  // The table of a canonical host directory, listed afresh when it has changed. On failure
  // nothing, and `status` says why (3 for a directory that is not there).
  std::shared_ptr<const DirTable> Get(const std::string& hostPath, int& status);
  // A name found by trying it in a directory that cannot be read: later tables include it.
  void AddKnownName(const std::string& hostPath, const std::string& hostName);
  // DOS wrote in this directory: its entries are looked at afresh.
  void Forget(const std::string& hostPath);
  const Credentials& User() const { return user_; }
  ArchiveShelf& Archives() { return archives_; }
  // What a listed entry of a table is, looked at now: a link is followed only inside the drive,
  // an archive is a directory, and an archive's members are what its headers say.
  HostObject Examine(const DirTable& table, const DirEntry& entry, const std::string& driveRoot);

 private:
  std::shared_ptr<const DirTable> ArchiveTable(const std::string& hostPath,
                                               const struct stat* known, int& status);
  void Keep(const std::string& hostPath, std::shared_ptr<const DirTable> table);

  Credentials user_;
  ArchiveShelf archives_;
  std::unordered_map<std::string, std::shared_ptr<const DirTable>> tables_;
  std::unordered_map<std::string, std::vector<std::string>> knownNames_;
  std::unordered_map<std::string, NameMemory> names_;  // per directory, for the whole run
  int nextId_ = 1;
};

}  // namespace pc
