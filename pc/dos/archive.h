#pragma once
// Archives on a drive as read-only directories: which host files are archives (judged by what
// they hold, once per file and modification), the folders and members of each, and a member
// decompressed into memory when it is opened. Nothing is ever unpacked onto the host's disk.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc {

struct ArchiveReader;

// What an open member is read from: its bytes at any offset, however they are kept.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to `bytes` from `offset` into `buffer`: fewer at the end, none past it. The DOS status.
  virtual int ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) = 0;
};

// A member's bytes kept whole, shared by every open of it.
class SharedBytes final : public ByteSource {
 public:
  explicit SharedBytes(std::shared_ptr<const std::vector<char>> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_->size(); }
  int ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) override;

 private:
  std::shared_ptr<const std::vector<char>> bytes_;
};

// A member is held in memory whole while it is open: one larger than this is refused.
constexpr uint64_t kMaxMemberBytes = uint64_t(64) << 20;
// What one listing may decompress: a solid archive whose next header lies further in is listed
// up to there.
constexpr uint64_t kListingBudgetBytes = uint64_t(256) << 20;
// The members' bytes an index keeps from its listing, so that opening them decompresses
// nothing again; beyond it only what a SAUCE probe reads is kept.
constexpr uint64_t kKeptMemberBytes = uint64_t(32) << 20;
// Headers read from one archive; a listing ends there (a member takes at least a few dozen
// bytes of headers, so only a hostile archive comes near it).
constexpr size_t kMaxArchiveMembers = 250'000;

// One folder or member of an archive.
struct ArchiveNode {
  std::string name;  // the last component of its path, as the archive's header gives it
  bool folder = false;
  bool encrypted = false;
  bool sizeKnown = false;
  uint64_t size = 0;      // as the archive states it
  size_t ordinal = 0;     // its header's place in the archive, where a read finds it
  int64_t storedAt = -1;  // where its bytes lie in the file as they are, if they do
  bool crcKnown = false;  // and then the CRC-32 they must have, when one is stated
  uint32_t crc = 0;
  std::vector<uint32_t> children;  // of a folder: node numbers, in byte order of their names
  // What the listing found of a member's bytes: `checked` once it read them all, with the
  // status an open gives; then either the whole bytes or the end a SAUCE probe reads.
  bool checked = false;
  int checkedStatus = 0;
  uint64_t checkedBytes = 0;
  std::shared_ptr<const std::vector<char>> whole;
  std::vector<char> tail;
};

// What identifies one version of a host file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;

  static FileIdentity Of(const struct stat& st);
  bool operator==(const FileIdentity&) const = default;
};

// The tree of one archive as its headers describe it; node 0 is its top folder.
class ArchiveIndex : public std::enable_shared_from_this<ArchiveIndex> {
 public:
  // Reads every header of an archive, and the members' bytes once (within the listing's
  // budget); nothing when the file is not one libarchive can read, or once `stop` is set:
  // every read from the file asks it first, so no libarchive call runs on long after.
  static std::shared_ptr<ArchiveIndex> Read(const std::string& hostPath, const FileIdentity& file,
                                            const std::atomic<bool>* stop = nullptr,
                                            uint64_t keptBytes = kKeptMemberBytes);
  ~ArchiveIndex();
  ArchiveIndex(const ArchiveIndex&) = delete;
  ArchiveIndex& operator=(const ArchiveIndex&) = delete;

  const std::string& HostPath() const { return hostPath_; }
  const FileIdentity& File() const { return file_; }
  const ArchiveNode& Node(uint32_t node) const { return nodes_[node]; }
  size_t NodeCount() const { return nodes_.size(); }
  // The folder that a path inside the archive names ("" is the top, "ART/SUB" a folder), or -1.
  int64_t FindFolder(std::string_view inner) const;
  // True when the listing stopped at its decompression budget before the archive's end.
  bool ListedInPart() const { return listedInPart_; }
  // How many times a member's bytes were decompressed after the listing.
  uint64_t MemberReads() const { return memberReads_.load(); }

  // Decompresses a member into memory and gives what reads it. The DOS status: 5 for a folder or
  // an encrypted member, 161 (a read fault) for a member larger than kMaxMemberBytes, one whose
  // bytes disagree with its stated size, or damaged data.
  // A member the listing checked but did not keep gives its end at once and decompresses the
  // rest only when a read goes there. Safe from several threads.
  int OpenMember(uint32_t node, std::unique_ptr<ByteSource>& bytes) const;
  // The member's bytes decompressed now, under the index's lock.
  int DecompressMember(uint32_t node, std::shared_ptr<const std::vector<char>>& bytes) const;

 private:
  ArchiveIndex(std::string hostPath, const FileIdentity& file);
  void Keep(ArchiveNode& member, std::vector<char> data, uint64_t& keptBytes);
  void KeepReadPast(size_t ordinal) const;

  std::string hostPath_;
  FileIdentity file_;
  std::vector<ArchiveNode> nodes_;
  bool listedInPart_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  int fd_ = -1;               // the file, kept open when members are read from their place
  mutable std::mutex mutex_;  // the reader and the members read past
  mutable std::atomic<uint64_t> memberReads_{0};
  // The reader of the last open, kept where it stopped: members opened in the archive's order
  // are found without reading the headers before them again.
  mutable std::unique_ptr<ArchiveReader> reader_;
  mutable size_t nextOrdinal_ = 0;
  // Members read past on the way to a later one, by ordinal: a few threads that take members in
  // the archive's order ask for them a moment late.
  mutable std::map<size_t, std::shared_ptr<const std::vector<char>>> readPast_;
  std::unordered_map<size_t, uint32_t> memberAt_;  // a member's node by its ordinal
  mutable uint64_t readPastBytes_ = 0;
};

// The archives of one DOS: which host files are archives, and the indexes last used.
class ArchiveShelf {
 public:
  ArchiveShelf();
  // What ends every archive read at once when set (the host's forced end).
  void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
  const std::atomic<bool>* Stop() const { return stop_; }
  // Lines for the host, each once: the archives listed in part, the members refused. From any
  // thread.
  std::vector<std::string> Notes() const;
  void AddNote(const std::string& note);
  // True when a plain host file is an archive with at least one header, not named as art is (or an
  // empty archive of a kind that cannot be mistaken for plain data); judged once per version of the
  // file.
  bool IsArchive(const std::string& hostPath, const struct stat& st);
  // The same in three steps, so that the judging may run on other threads: what is known
  // already (a file too small or not plain is known not to be one), a judgement from the
  // file's bytes, and keeping it.
  // A plain file big enough to hold a member, under a name that art and text do not go by.
  static bool MayBeOne(std::string_view name, const struct stat& st);
  std::optional<bool> Known(const std::string& hostPath, const struct stat& st) const;
  static bool Judge(const std::string& hostPath, const FileIdentity& file,
                    const std::atomic<bool>* stop = nullptr);
  // The same, for a file listed in an open folder: most files cost one open and one read.
  static bool JudgeIn(int directory, const char* name, const std::string& hostPath,
                      const FileIdentity& file, const std::atomic<bool>* stop = nullptr);
  void Remember(const std::string& hostPath, const FileIdentity& file, bool archive);
  // The archive at or above a canonical host path and the rest of the path inside it, or nothing.
  // `known` is what the host said of the path itself, when the caller has asked already.
  std::shared_ptr<const ArchiveIndex> Holding(const std::string& hostPath, std::string& inner,
                                              const struct stat* known = nullptr);
  // True when a host path is an archive or lies inside one (judged from the host's answer).
  bool InArchive(const std::string& hostPath);

 private:
  struct Decision {
    FileIdentity file;
    bool archive = false;
  };
  std::unordered_map<std::string, Decision> decisions_;
  std::list<std::shared_ptr<ArchiveIndex>> recent_;  // most recent first
  const std::atomic<bool>* stop_ = nullptr;
  mutable std::mutex notesMutex_;
  std::vector<std::string> notes_;
};

}  // namespace pc
