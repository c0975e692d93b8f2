#include "pc/dos/archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pc/dos/archive_format.h"
#include "pc/dos/linked_or_loaded.h"
#include "pc/dos/status.h"

namespace pc {
namespace {

constexpr size_t kCopyChunkBytes = 65536;
constexpr size_t kRecentIndexes = 4;
constexpr size_t kMaxDecisions = 100'000;  // then the judgements are made afresh
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kTopFolder = 0;
// Members read past on the way to a later one are kept up to these sizes.
constexpr uint64_t kReadPastMemberBytes = uint64_t(256) << 10;
constexpr uint64_t kReadPastBytes = uint64_t(16) << 20;
// The end of a member that a SAUCE probe reads: the record, and its comment block when the
// record counts one (an id, then lines of 64 bytes).
constexpr size_t kSauceRecordBytes = 128;
constexpr size_t kSauceCommentCountAt = 104;
constexpr size_t kSauceCommentIdBytes = 5;
constexpr size_t kSauceCommentLineBytes = 64;
// The most a SAUCE probe reads: the record and its longest comment block.
constexpr uint64_t kSauceProbeBytes =
    kSauceRecordBytes + kSauceCommentIdBytes + kSauceCommentLineBytes * 255;
// No file shorter than this holds a member of a format read here, so none is opened to be
// judged. The shortest with one are a RAR 5 mark (8 bytes) and a file header block of at least
// 13, and an LHA level-0 header (22); ZIP's local header alone is 30 bytes, 7z's signature
// header 32, RAR 4's mark and main header 20 before a file header, CAB's header 36, tar's 512.
constexpr off_t kSmallestArchiveBytes = 20;

int64_t Nanoseconds(const timespec& t) {
  return int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

// The components of a member's path that stay inside the archive: empty ones, "." and ".."
// are dropped, so an absolute name or one that climbs out lands below the archive's top.
std::vector<std::string_view> InsideComponents(std::string_view path) {
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const size_t separator = path.find_first_of("/\\");
    const std::string_view component = path.substr(0, separator);
    path = separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
    if (component.empty() || component == "." || component == "..") continue;
    components.push_back(component);
  }
  return components;
}

// Builds the tree of folders and members from the headers in their order. A name is the first
// header's that claims it: a later duplicate, or a member below a name that is a member, is
// left out.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::vector<ArchiveNode>& nodes) : nodes_(nodes) {
    nodes_.assign(1, ArchiveNode{});
    nodes_[kTopFolder].folder = true;
  }

  // The node the header adds, or the top folder when it adds none.
  uint32_t Add(const ArchiveEntry& entry, size_t ordinal) {
    if (entry.hardlink) return kTopFolder;  // no data of its own
    const bool folder = entry.kind == ArchiveEntry::Kind::kFolder;
    if (!folder && entry.kind != ArchiveEntry::Kind::kFile) {
      return kTopFolder;  // links, devices and pipes are not listed
    }
    if (entry.path == nullptr) return kTopFolder;
    const std::vector<std::string_view> components = InsideComponents(entry.path);
    if (components.empty()) return kTopFolder;
    uint32_t parent = kTopFolder;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
      const int64_t child = Child(parent, components[i]);
      if (child >= 0 && !nodes_[size_t(child)].folder) return kTopFolder;
      parent = child >= 0 ? uint32_t(child) : NewNode(parent, components[i], true);
    }
    if (Child(parent, components.back()) >= 0) return kTopFolder;
    const uint32_t node = NewNode(parent, components.back(), folder);
    ArchiveNode& added = nodes_[node];
    added.ordinal = ordinal;
    if (!folder) {
      added.encrypted = entry.encrypted;
      added.sizeKnown = entry.sizeKnown;
      added.size = entry.size;
      added.storedAt = entry.storedAt;
      added.crcKnown = entry.crcKnown;
      added.crc = entry.crc;
    }
    return node;
  }

  void Finish() {
    for (ArchiveNode& node : nodes_) {
      std::sort(node.children.begin(), node.children.end(),
                [&](uint32_t a, uint32_t b) { return nodes_[a].name < nodes_[b].name; });
    }
  }

 private:
  static std::string Key(uint32_t parent, std::string_view name) {
    std::string key = std::to_string(parent);
    key += '/';
    key += name;
    return key;
  }

  int64_t Child(uint32_t parent, std::string_view name) const {
    const auto it = byPath_.find(Key(parent, name));
    return it == byPath_.end() ? -1 : int64_t(it->second);
  }

  uint32_t NewNode(uint32_t parent, std::string_view name, bool folder) {
    const auto node = uint32_t(nodes_.size());
    ArchiveNode added;
    added.name = std::string(name);
    added.folder = folder;
    nodes_.push_back(std::move(added));
    nodes_[parent].children.push_back(node);
    byPath_.emplace(Key(parent, name), node);
    return node;
  }

  std::vector<ArchiveNode>& nodes_;
  std::unordered_map<std::string, uint32_t> byPath_;
};

// Whether the first header's answer shows an archive: a header that could be read, or one that
// could not but after which the next may be. An archive with no members at all stays the file it
// is: nothing in it could be shown, and a few stray bytes (a file of zeros, an end record) read
// as one.
bool FirstHeaderShowsArchive(Header header) {
  return header != Header::kEnd;
}

// The marks by which the formats read here are known, looked for before libarchive is asked:
// most files in a directory of art are no archive, and a few bytes read show it. A program (an
// "MZ" header) may be a self-extracting archive; libarchive judges those itself.
bool MayBeArchive(int fd, off_t size) {
  constexpr size_t kHeadBytes = 512;
  constexpr size_t kTarMagicAt = 257;
  constexpr size_t kTarChecksumAt = 148;
  constexpr size_t kTarChecksumBytes = 8;
  constexpr off_t kIsoMarkAt = 32769;
  unsigned char head[kHeadBytes] = {};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  if (got <= 0) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(head), size_t(got));
  for (const std::string_view mark :
       {std::string_view("PK\x03\x04"), std::string_view("PK\x05\x06"),
        std::string_view("PK\x07\x08"), std::string_view("7z\xbc\xaf\x27\x1c"),
        std::string_view("Rar!\x1a\x07"), std::string_view("MSCF"), std::string_view("MZ")}) {
    if (bytes.starts_with(mark)) return true;
  }
  if (bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && bytes[6] == '-') return true;
  if (bytes.size() == kHeadBytes) {
    if (bytes.substr(kTarMagicAt, 5) == "ustar") return true;
    // An old tar has no mark, only its header's checksum: the bytes' sum, the field as blanks.
    // Most files have no number there, and then nothing is summed.
    const std::string field(bytes.substr(kTarChecksumAt, kTarChecksumBytes));
    char* end = nullptr;
    const unsigned long stated = std::strtoul(field.c_str(), &end, 8);
    if (end != field.c_str() && head[0] != 0) {
      unsigned sum = 0;
      for (size_t i = 0; i < kHeadBytes; ++i) {
        const bool inField = i >= kTarChecksumAt && i < kTarChecksumAt + kTarChecksumBytes;
        sum += inField ? unsigned(' ') : head[i];
      }
      if (stated == sum) return true;
    }
  }
  char iso[5] = {};
  return size > kIsoMarkAt + off_t(sizeof iso) &&
         pread(fd, iso, sizeof iso, kIsoMarkAt) == ssize_t(sizeof iso) &&
         std::string_view(iso, sizeof iso) == "CD001";
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// One pass through one version of a host file, by the reader of archive formats.
struct ArchiveReader {
  std::unique_ptr<ArchiveStream> stream;
  int fd = -1;
  const std::atomic<bool>* stop = nullptr;

  explicit ArchiveReader(const std::atomic<bool>* stopFlag = nullptr) : stop(stopFlag) {}
  ~ArchiveReader() {
    stream.reset();
    if (fd >= 0) close(fd);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

  // Opens a version of a host file; with `onlyMarked`, only one that MayBeArchive. The reader
  // of the formats is found only here, once a file may be an archive.
  bool Open(const std::string& hostPath, const FileIdentity& file, bool onlyMarked = false) {
    fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(FileIdentity::Of(st) == file)) {
      return false;
    }
    if (onlyMarked && !MayBeArchive(fd, st.st_size)) return false;
    const ArchiveFormats* formats = FindArchiveFormats();
    if (formats == nullptr) return false;
    stream = formats->open(fd, st.st_size, stop);
    return stream != nullptr;
  }

  Header Next(ArchiveEntry& entry) { return stream->Next(entry); }
};

namespace {

// How reading a member's bytes ended.
enum class DataRead {
  kRead,        // all of it
  kFault,       // damaged, encrypted after all: the reader may not go on
  kUntrue,      // more or fewer bytes than the header said
  kOverBudget,  // the listing's budget ran out first
  kStopped,     // the run is ending
};

// Reads through the data the reader stands at a chunk at a time, handing each to `take` (false:
// the member is not what it said); `spent` counts what was decompressed, which may not pass
// `budget`.
template <typename Take>
DataRead Pump(ArchiveReader& reader, uint64_t& spent, uint64_t budget, Take take) {
  thread_local std::vector<char> chunk(kCopyChunkBytes);
  for (;;) {
    if (reader.Stopped()) return DataRead::kStopped;
    if (spent > budget) return DataRead::kOverBudget;
    const int64_t got = reader.stream->ReadData(chunk.data(), chunk.size());
    if (got < 0) return reader.Stopped() ? DataRead::kStopped : DataRead::kFault;
    if (got == 0) return DataRead::kRead;
    spent += uint64_t(got);
    if (!take(chunk.data(), got)) return DataRead::kUntrue;
  }
}

// The member the reader stands at, whole, into `data`: read a chunk at a time and appended, so
// that no byte is cleared first and a member that says the truth fills its room exactly.
DataRead ReadData(ArchiveReader& reader, const ArchiveNode& member, std::vector<char>& data,
                  uint64_t& spent, uint64_t budget) {
  const uint64_t limit = member.sizeKnown ? member.size : kMaxMemberBytes;
  data.clear();
  if (member.sizeKnown) data.reserve(size_t(member.size));
  const DataRead read = Pump(reader, spent, budget, [&](const char* bytes, int64_t got) {
    if (uint64_t(data.size()) + uint64_t(got) > limit) return false;
    data.insert(data.end(), bytes, bytes + got);
    return true;
  });
  if (read != DataRead::kRead) return read;
  if (!member.sizeKnown) data.shrink_to_fit();
  return member.sizeKnown && data.size() != member.size ? DataRead::kUntrue : DataRead::kRead;
}

// Reads through the data the reader stands at, as passing it would.
DataRead PassData(ArchiveReader& reader, uint64_t& spent, uint64_t budget) {
  return Pump(reader, spent, budget, [](const char*, int64_t) { return true; });
}

// The end of a member's bytes that a SAUCE probe reads.
std::vector<char> SauceEnd(const std::vector<char>& data) {
  size_t keep = std::min(data.size(), kSauceRecordBytes);
  if (data.size() >= kSauceRecordBytes) {
    const char* record = data.data() + data.size() - kSauceRecordBytes;
    if (std::memcmp(record, "SAUCE", kSauceCommentIdBytes) == 0) {
      keep += kSauceCommentIdBytes +
              kSauceCommentLineBytes * static_cast<unsigned char>(record[kSauceCommentCountAt]);
    }
  }
  keep = std::min(keep, data.size());
  return std::vector<char>(data.end() - std::ptrdiff_t(keep), data.end());
}

// A member the listing checked and did not keep: its end from the index, the rest
// decompressed when a read first goes there.
class CheckedMember final : public ByteSource {
 public:
  CheckedMember(std::shared_ptr<const ArchiveIndex> index, uint32_t node)
      : index_(std::move(index)), node_(node), member_(index_->Node(node)) {}
  uint64_t Size() const override { return member_.checkedBytes; }
  int ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) override {
    done = 0;
    const uint64_t size = member_.checkedBytes;
    if (offset >= size) return kDosOk;
    const size_t count = size_t(std::min<uint64_t>(bytes, size - offset));
    const uint64_t tailAt = size - member_.tail.size();
    if (!whole_ && offset >= tailAt) {
      std::memcpy(buffer, member_.tail.data() + (offset - tailAt), count);
      done = count;
      return kDosOk;
    }
    if (!whole_) {
      if (const int status = index_->DecompressMember(node_, whole_)) return status;
      if (whole_->size() != size) {
        whole_.reset();
        return kDosReadFault;
      }
    }
    std::memcpy(buffer, whole_->data() + offset, count);
    done = count;
    return kDosOk;
  }

 private:
  std::shared_ptr<const ArchiveIndex> index_;
  uint32_t node_;
  const ArchiveNode& member_;
  std::shared_ptr<const std::vector<char>> whole_;
};

// The CRC-32 of zip members (the reflected polynomial 0xEDB88320).
uint32_t Crc32(const char* bytes, size_t count) {
  static const auto table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t i = 0; i < entries.size(); ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

// A member that lies in the archive's file as it is: read from its place there. One whose CRC
// is stated gives the end a SAUCE probe reads at once; a read of the rest first reads it whole
// and checks it, and a damaged member is a read fault, as it is when decompressed.
class PlacedMember final : public ByteSource {
 public:
  PlacedMember(std::shared_ptr<const ArchiveIndex> index, int fd, const ArchiveNode& member)
      : index_(std::move(index)),
        fd_(fd),
        at_(member.storedAt),
        size_(member.size),
        unchecked_(member.crcKnown),
        crc_(member.crc) {}
  uint64_t Size() const override { return size_; }
  int ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) override {
    done = 0;
    if (offset >= size_) return kDosOk;
    const size_t count = size_t(std::min<uint64_t>(bytes, size_ - offset));
    if (damaged_) return kDosReadFault;
    if (unchecked_ && offset + kSauceProbeBytes < size_) {
      std::vector<char> whole(size_);
      size_t read = 0;
      if (const int status = Read(0, whole.data(), whole.size(), read)) return status;
      damaged_ = Crc32(whole.data(), whole.size()) != crc_;
      if (damaged_) return kDosReadFault;
      unchecked_ = false;
    }
    return Read(offset, buffer, count, done);
  }

 private:
  int Read(uint64_t offset, void* buffer, size_t count, size_t& done) const {
    done = 0;
    while (done < count) {
      const ssize_t got =
          pread(fd_, static_cast<char*>(buffer) + done, count - done, off_t(at_ + offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return kDosReadFault;  // the file was cut short since it was listed
      done += size_t(got);
    }
    return kDosOk;
  }

  std::shared_ptr<const ArchiveIndex> index_;  // keeps the descriptor open
  int fd_;
  int64_t at_;
  uint64_t size_;
  bool unchecked_;
  bool damaged_ = false;
  uint32_t crc_;
};

}  // namespace

ArchiveIndex::ArchiveIndex(std::string hostPath, const FileIdentity& file)
    : hostPath_(std::move(hostPath)), file_(file) {}

ArchiveIndex::~ArchiveIndex() {
  if (fd_ >= 0) close(fd_);
}

void ArchiveIndex::Keep(ArchiveNode& member, std::vector<char> data, uint64_t& keptBytes) {
  member.checked = true;
  member.checkedStatus = kDosOk;
  member.checkedBytes = data.size();
  if (data.size() <= keptBytes) {
    keptBytes -= data.size();
    member.whole = std::make_shared<const std::vector<char>>(std::move(data));
  } else {
    member.tail = SauceEnd(data);
  }
}

std::shared_ptr<ArchiveIndex> ArchiveIndex::Read(const std::string& hostPath,
                                                 const FileIdentity& file,
                                                 const std::atomic<bool>* stop,
                                                 uint64_t keptBytes) {
  auto reader = std::make_unique<ArchiveReader>(stop);
  if (!reader->Open(hostPath, file)) return nullptr;
  std::shared_ptr<ArchiveIndex> index(new ArchiveIndex(hostPath, file));
  index->stop_ = stop;
  TreeBuilder tree(index->nodes_);
  // The members' bytes are read while the budget lasts and nothing has failed; after a
  // failure the headers are read by a fresh reader, as they would be to open a member.
  bool readData = true;
  bool placed = false;
  uint64_t spent = 0;
  std::vector<char> data;
  for (size_t ordinal = 0; ordinal < kMaxArchiveMembers; ++ordinal) {
    ArchiveEntry entry;
    const Header header = reader->Next(entry);
    if (reader->Stopped()) return nullptr;
    if (ordinal == 0 && !FirstHeaderShowsArchive(header)) return nullptr;
    if (header == Header::kEnd) break;
    const uint32_t node = header == Header::kEntry ? tree.Add(entry, ordinal) : kTopFolder;
    if (node != kTopFolder && !index->nodes_[node].folder) index->memberAt_[ordinal] = node;
    if (!readData) continue;
    ArchiveNode* member = node == kTopFolder ? nullptr : &index->nodes_[node];
    const bool wanted = member != nullptr && !member->folder && !member->encrypted &&
                        !(member->sizeKnown && member->size > kMaxMemberBytes);
    const bool shared = reader->stream->MaySharePassing();
    DataRead read = DataRead::kRead;
    if (wanted && member->storedAt >= 0) {
      // Read from its place in the file when opened: nothing of it is read now.
      if (uint64_t(member->storedAt) + member->size > uint64_t(file.size)) member->storedAt = -1;
      // One no longer than a probe reads is read through the reader now, which checks it, so
      // its open already knows whether it is whole.
      if (member->crcKnown && member->size <= kSauceProbeBytes) member->storedAt = -1;
      if (member->storedAt >= 0) placed = true;
    }
    if (wanted && member->storedAt < 0) {
      read = ReadData(*reader, *member, data, spent, kListingBudgetBytes);
      if (read == DataRead::kRead) index->Keep(*member, std::move(data), keptBytes);
      if (read == DataRead::kUntrue || read == DataRead::kFault) {
        member->checked = true;
        member->checkedStatus = kDosReadFault;
      }
    } else if (shared && header == Header::kEntry && !(member != nullptr && member->encrypted)) {
      read = PassData(*reader, spent, kListingBudgetBytes);
    }
    if (read == DataRead::kStopped) return nullptr;
    if (read == DataRead::kOverBudget && shared) {
      index->listedInPart_ = true;
      break;
    }
    if (read == DataRead::kOverBudget || spent > kListingBudgetBytes) readData = false;
    if (read == DataRead::kFault) {
      // The reader may not go on: a fresh one finds the next header.
      readData = false;
      reader = std::make_unique<ArchiveReader>(stop);
      if (!reader->Open(hostPath, file)) break;
      for (size_t passed = 0; passed <= ordinal; ++passed) {
        if (reader->Next(entry) == Header::kEnd) break;
      }
      if (reader->Stopped()) return nullptr;
    }
  }
  tree.Finish();
  if (placed) std::swap(index->fd_, reader->fd);  // the placed members are read through it
  return index;
}

int64_t ArchiveIndex::FindFolder(std::string_view inner) const {
  uint32_t folder = kTopFolder;
  for (const std::string_view name : InsideComponents(inner)) {
    const std::vector<uint32_t>& children = nodes_[folder].children;
    const auto it = std::lower_bound(
        children.begin(), children.end(), name,
        [&](uint32_t child, std::string_view wanted) { return nodes_[child].name < wanted; });
    if (it == children.end() || nodes_[*it].name != name || !nodes_[*it].folder) return -1;
    folder = *it;
  }
  return folder;
}

int SharedBytes::ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) {
  const std::vector<char>& all = *bytes_;
  done = offset < all.size() ? size_t(std::min<uint64_t>(bytes, all.size() - offset)) : 0;
  if (done > 0) std::memcpy(buffer, all.data() + offset, done);
  return kDosOk;
}

int ArchiveIndex::OpenMember(uint32_t node, std::unique_ptr<ByteSource>& bytes) const {
  bytes.reset();
  if (node >= nodes_.size()) return kDosFileNotFound;
  const ArchiveNode& member = nodes_[node];
  if (member.folder || member.encrypted) return kDosAccessDenied;
  if (member.sizeKnown && member.size > kMaxMemberBytes) return kDosReadFault;
  if (member.checked && member.checkedStatus != kDosOk) return member.checkedStatus;
  if (member.storedAt >= 0 && fd_ >= 0) {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !(FileIdentity::Of(st) == file_)) return kDosReadFault;
    bytes = std::make_unique<PlacedMember>(shared_from_this(), fd_, member);
    return kDosOk;
  }
  if (member.whole) {
    bytes = std::make_unique<SharedBytes>(member.whole);
    return kDosOk;
  }
  if (member.checked) {
    bytes = std::make_unique<CheckedMember>(shared_from_this(), node);
    return kDosOk;
  }
  std::shared_ptr<const std::vector<char>> data;
  const int status = DecompressMember(node, data);
  if (status == kDosOk) bytes = std::make_unique<SharedBytes>(std::move(data));
  return status;
}

void ArchiveIndex::KeepReadPast(size_t ordinal) const {
  const auto at = memberAt_.find(ordinal);
  if (at == memberAt_.end()) return;
  const ArchiveNode& member = nodes_[at->second];
  if (member.encrypted || member.whole || (member.checked && member.checkedStatus != kDosOk) ||
      !member.sizeKnown || member.size > kReadPastMemberBytes) {
    return;
  }
  std::vector<char> data;
  uint64_t spent = 0;
  if (ReadData(*reader_, member, data, spent, kMaxMemberBytes) != DataRead::kRead) return;
  readPastBytes_ += data.size();
  readPast_[ordinal] = std::make_shared<const std::vector<char>>(std::move(data));
  while (readPastBytes_ > kReadPastBytes && !readPast_.empty()) {
    readPastBytes_ -= readPast_.begin()->second->size();
    readPast_.erase(readPast_.begin());
  }
}

int ArchiveIndex::DecompressMember(uint32_t node,
                                   std::shared_ptr<const std::vector<char>>& bytes) const {
  const ArchiveNode& member = nodes_[node];
  const std::lock_guard hold(mutex_);
  if (const auto past = readPast_.find(member.ordinal); past != readPast_.end()) {
    bytes = past->second;
    readPastBytes_ -= bytes->size();
    readPast_.erase(past);
    return kDosOk;
  }
  ++memberReads_;
  if (!reader_ || nextOrdinal_ > member.ordinal) {
    reader_ = std::make_unique<ArchiveReader>(stop_);
    nextOrdinal_ = 0;
    if (!reader_->Open(hostPath_, file_)) {
      reader_.reset();
      return kDosReadFault;
    }
  }
  while (nextOrdinal_ <= member.ordinal) {
    ArchiveEntry entry;
    if (reader_->Next(entry) == Header::kEnd) {
      reader_.reset();
      return kDosReadFault;
    }
    if (nextOrdinal_ < member.ordinal) KeepReadPast(nextOrdinal_);
    ++nextOrdinal_;
  }
  std::vector<char> data;
  uint64_t spent = 0;
  if (ReadData(*reader_, member, data, spent, kMaxMemberBytes) != DataRead::kRead) {
    reader_.reset();  // a reader that failed may not go on
    return kDosReadFault;
  }
  bytes = std::make_shared<const std::vector<char>>(std::move(data));
  return kDosOk;
}

namespace {

constinit LinkedOrLoaded<ArchiveFormats> formats;

}  // namespace

void LinkArchiveFormats(const ArchiveFormats* linked) {
  formats.Link(linked);
}

void SetArchiveFormatsLoader(const ArchiveFormats* (*load)()) {
  formats.SetLoader(load);
}

const ArchiveFormats* FindArchiveFormats() {
  return formats.Find();
}

ArchiveShelf::ArchiveShelf() {
  // Without TZ, the C library looks at /etc/localtime again for every header's date that it
  // turns to local time; naming that same file makes it read once.
  static std::once_flag zone;
  std::call_once(zone, [] {
    if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  });
}

std::vector<std::string> ArchiveShelf::Notes() const {
  const std::lock_guard hold(notesMutex_);
  return notes_;
}

void ArchiveShelf::AddNote(const std::string& note) {
  const std::lock_guard hold(notesMutex_);
  if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
}

bool ArchiveShelf::IsArchive(const std::string& hostPath, const struct stat& st) {
  if (const std::optional<bool> known = Known(hostPath, st)) return *known;
  const FileIdentity file = FileIdentity::Of(st);
  const bool archive = Judge(hostPath, file, stop_);
  if (stop_ != nullptr && stop_->load()) return archive;  // not judged to its end
  Remember(hostPath, file, archive);
  return archive;
}

bool ArchiveShelf::MayBeOne(std::string_view name, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_size < kSmallestArchiveBytes) return false;
  // A name that ends as the scene's art and text are named is taken at its word, so a folder
  // of art is listed without a file opened: packs do not go by these.
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return true;
  }
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kArtAndText[] = {"ans", "asc", "ice", "xb",  "adf", "idf",
                                                     "pcb", "tnd", "nfo", "diz", "txt"};
  return std::find(std::begin(kArtAndText), std::end(kArtAndText), extension) ==
         std::end(kArtAndText);
}

std::optional<bool> ArchiveShelf::Known(const std::string& hostPath, const struct stat& st) const {
  if (!MayBeOne(hostPath, st)) return false;
  if (const auto it = decisions_.find(hostPath);
      it != decisions_.end() && it->second.file == FileIdentity::Of(st)) {
    return it->second.archive;
  }
  return std::nullopt;
}

bool ArchiveShelf::Judge(const std::string& hostPath, const FileIdentity& file,
                         const std::atomic<bool>* stop) {
  ArchiveReader reader(stop);
  if (!reader.Open(hostPath, file, /*onlyMarked=*/true)) return false;
  ArchiveEntry entry;
  return FirstHeaderShowsArchive(reader.Next(entry));
}

bool ArchiveShelf::JudgeIn(int directory, const char* name, const std::string& hostPath,
                           const FileIdentity& file, const std::atomic<bool>* stop) {
  // The look that most files end at: their first bytes, through the folder already open and
  // without a second look at what the listing saw (a file changed meanwhile has another
  // identity, and is judged again when next listed). Non-blocking, in case it became a pipe.
  const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool marked = MayBeArchive(fd, file.size);
  close(fd);
  return marked && Judge(hostPath, file, stop);
}

void ArchiveShelf::Remember(const std::string& hostPath, const FileIdentity& file, bool archive) {
  if (decisions_.size() >= kMaxDecisions) decisions_.clear();
  decisions_[hostPath] = {file, archive};
}

std::shared_ptr<const ArchiveIndex> ArchiveShelf::Holding(const std::string& hostPath,
                                                          std::string& inner,
                                                          const struct stat* known) {
  std::string candidate = hostPath;
  struct stat st {};
  if (known != nullptr) st = *known;
  while ((known == nullptr || candidate.size() != hostPath.size()) &&
         stat(candidate.c_str(), &st) != 0) {
    const size_t slash = candidate.rfind('/');
    if (errno != ENOTDIR || slash == std::string::npos || slash == 0) return nullptr;
    candidate.resize(slash);
  }
  if (!IsArchive(candidate, st)) return nullptr;
  inner = hostPath.size() > candidate.size() ? hostPath.substr(candidate.size() + 1) : "";
  const FileIdentity file = FileIdentity::Of(st);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if ((*it)->HostPath() == candidate && (*it)->File() == file) {
      recent_.splice(recent_.begin(), recent_, it);
      return recent_.front();
    }
  }
  auto index = ArchiveIndex::Read(candidate, file, stop_);
  if (!index) return nullptr;
  if (index->ListedInPart()) {
    const std::string note =
        candidate + ": listed in part: the members after those shown lie beyond the " +
        std::to_string(kListingBudgetBytes >> 20) + " MiB a listing may decompress";
    AddNote(note);
  }
  recent_.push_front(index);
  if (recent_.size() > kRecentIndexes) recent_.pop_back();
  return index;
}

bool ArchiveShelf::InArchive(const std::string& hostPath) {
  std::string inner;
  return Holding(hostPath, inner) != nullptr;
}

}  // namespace pc
