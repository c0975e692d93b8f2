#include "pc/dos/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/dos/status.h"

namespace pc {
namespace {

constexpr size_t kReadBlockBytes = 8192;
constexpr size_t kCopyChunkBytes = 65536;
constexpr size_t kRecentIndexes = 4;
constexpr size_t kMaxDecisions = 100'000;  // then the judgements are made afresh
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kTopFolder = 0;
// No file shorter than this holds a member of a format read here, so none is opened to be
// judged. The shortest with one are a RAR 5 mark (8 bytes) and a file header block of at least
// 13, and an LHA level-0 header (22); ZIP's local header alone is 30 bytes, 7z's signature
// header 32, RAR 4's mark and main header 20 before a file header, CAB's header 36, tar's 512.
constexpr off_t kSmallestArchiveBytes = 20;

int64_t Nanoseconds(const timespec& t) {
  return int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

// What one step through an archive's headers gave.
enum class Header {
  kEntry,    // a header was read
  kSkipped,  // a header that cannot be read, after which the next may be
  kEnd,      // the end, or damage that ends the archive
};

Header HeaderOf(int code) {
  switch (code) {
    case ARCHIVE_OK:
    case ARCHIVE_WARN:
      return Header::kEntry;
    case ARCHIVE_FAILED:
    case ARCHIVE_RETRY:
      return Header::kSkipped;
    default:
      return Header::kEnd;
  }
}

Header NextHeader(struct archive* reader, struct archive_entry*& entry) {
  return HeaderOf(archive_read_next_header(reader, &entry));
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

  void Add(struct archive_entry* entry, size_t ordinal) {
    if (archive_entry_hardlink(entry) != nullptr) return;  // no data of its own
    const mode_t type = archive_entry_filetype(entry);
    const bool folder = type == AE_IFDIR;
    if (!folder && type != AE_IFREG) return;  // links, devices and pipes are not listed
    const char* path = archive_entry_pathname_utf8(entry);
    if (path == nullptr) path = archive_entry_pathname(entry);  // the bytes as stored
    if (path == nullptr) return;
    const std::vector<std::string_view> components = InsideComponents(path);
    if (components.empty()) return;
    uint32_t parent = kTopFolder;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
      const int64_t child = Child(parent, components[i]);
      if (child >= 0 && !nodes_[size_t(child)].folder) return;
      parent = child >= 0 ? uint32_t(child) : NewNode(parent, components[i], true);
    }
    if (Child(parent, components.back()) >= 0) return;
    const uint32_t node = NewNode(parent, components.back(), folder);
    ArchiveNode& added = nodes_[node];
    added.ordinal = ordinal;
    if (!folder) {
      added.encrypted = archive_entry_is_encrypted(entry) != 0;
      added.sizeKnown = archive_entry_size_is_set(entry) != 0;
      added.size =
          added.sizeKnown ? uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0)) : 0;
    }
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
bool FirstHeaderShowsArchive(int code) {
  return HeaderOf(code) != Header::kEnd;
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

// libarchive reading one version of a host file, with the formats that art packs come in (not
// cpio, whose two-byte mark a piece of art could begin with). No compression filter is enabled:
// none could start another program, and a compressed stream cannot hide a bomb in front of the
// headers.
struct ArchiveReader {
  struct archive* archive = nullptr;
  int fd = -1;

  ~ArchiveReader() {
    if (archive != nullptr) archive_read_free(archive);
    if (fd >= 0) close(fd);
  }

  // Opens a version of a host file; with `onlyMarked`, only one that MayBeArchive.
  bool Open(const std::string& hostPath, const FileIdentity& file, bool onlyMarked = false) {
    fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(FileIdentity::Of(st) == file)) {
      return false;
    }
    if (onlyMarked && !MayBeArchive(fd, st.st_size)) return false;
    archive = archive_read_new();
    if (archive == nullptr) return false;
    archive_read_support_format_zip(archive);
    archive_read_support_format_7zip(archive);
    archive_read_support_format_rar(archive);
    archive_read_support_format_rar5(archive);
    archive_read_support_format_lha(archive);
    archive_read_support_format_tar(archive);
    archive_read_support_format_cab(archive);
    archive_read_support_format_iso9660(archive);
    return archive_read_open_fd(archive, fd, kReadBlockBytes) == ARCHIVE_OK;
  }
};

ArchiveIndex::ArchiveIndex(std::string hostPath, const FileIdentity& file)
    : hostPath_(std::move(hostPath)), file_(file) {}

ArchiveIndex::~ArchiveIndex() = default;

std::shared_ptr<ArchiveIndex> ArchiveIndex::Read(const std::string& hostPath,
                                                 const FileIdentity& file) {
  ArchiveReader reader;
  if (!reader.Open(hostPath, file)) return nullptr;
  std::shared_ptr<ArchiveIndex> index(new ArchiveIndex(hostPath, file));
  TreeBuilder tree(index->nodes_);
  for (size_t ordinal = 0; ordinal < kMaxArchiveMembers; ++ordinal) {
    struct archive_entry* entry = nullptr;
    const int code = archive_read_next_header(reader.archive, &entry);
    if (ordinal == 0 && !FirstHeaderShowsArchive(code)) return nullptr;
    const Header header = HeaderOf(code);
    if (header == Header::kEnd) break;
    if (header == Header::kEntry) tree.Add(entry, ordinal);
  }
  tree.Finish();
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

int MemoryBytes::ReadAt(uint64_t offset, void* buffer, size_t bytes, size_t& done) {
  done = offset < bytes_.size() ? size_t(std::min<uint64_t>(bytes, bytes_.size() - offset)) : 0;
  if (done > 0) std::memcpy(buffer, bytes_.data() + offset, done);
  return kDosOk;
}

int ArchiveIndex::OpenMember(uint32_t node, std::unique_ptr<ByteSource>& bytes) const {
  bytes.reset();
  if (node >= nodes_.size()) return kDosFileNotFound;
  const ArchiveNode& member = nodes_[node];
  if (member.folder || member.encrypted) return kDosAccessDenied;
  if (member.sizeKnown && member.size > kMaxMemberBytes) return kDosReadFault;
  if (!reader_ || nextOrdinal_ > member.ordinal) {
    reader_ = std::make_unique<ArchiveReader>();
    nextOrdinal_ = 0;
    if (!reader_->Open(hostPath_, file_)) {
      reader_.reset();
      return kDosReadFault;
    }
  }
  while (nextOrdinal_ <= member.ordinal) {
    struct archive_entry* entry = nullptr;
    if (NextHeader(reader_->archive, entry) == Header::kEnd) {
      reader_.reset();
      return kDosReadFault;
    }
    ++nextOrdinal_;
  }
  const int status = ReadMember(member, bytes);
  if (status != kDosOk) reader_.reset();  // a reader that failed may not go on
  return status;
}

int ArchiveIndex::ReadMember(const ArchiveNode& member, std::unique_ptr<ByteSource>& bytes) const {
  const uint64_t limit = member.sizeKnown ? member.size : kMaxMemberBytes;
  std::vector<char> data;
  // Room for the stated size and one more chunk, which a member that says the truth leaves
  // empty: the bytes are read in place, never moved.
  if (member.sizeKnown) data.reserve(size_t(member.size) + kCopyChunkBytes);
  for (;;) {
    const size_t at = data.size();
    data.resize(at + kCopyChunkBytes);
    const la_ssize_t got = archive_read_data(reader_->archive, data.data() + at, kCopyChunkBytes);
    if (got < 0 || uint64_t(at) + uint64_t(got) > limit) {
      return kDosReadFault;  // damaged, encrypted after all, or more than it said
    }
    data.resize(at + size_t(got));
    if (got == 0) break;
  }
  if (member.sizeKnown && data.size() != member.size) return kDosReadFault;
  bytes = std::make_unique<MemoryBytes>(std::move(data));
  return kDosOk;
}

bool ArchiveShelf::IsArchive(const std::string& hostPath, const struct stat& st) {
  if (const std::optional<bool> known = Known(hostPath, st)) return *known;
  const FileIdentity file = FileIdentity::Of(st);
  const bool archive = Judge(hostPath, file);
  Remember(hostPath, file, archive);
  return archive;
}

bool ArchiveShelf::MayBeOne(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size >= kSmallestArchiveBytes;
}

std::optional<bool> ArchiveShelf::Known(const std::string& hostPath, const struct stat& st) const {
  if (!MayBeOne(st)) return false;
  if (const auto it = decisions_.find(hostPath);
      it != decisions_.end() && it->second.file == FileIdentity::Of(st)) {
    return it->second.archive;
  }
  return std::nullopt;
}

bool ArchiveShelf::Judge(const std::string& hostPath, const FileIdentity& file) {
  ArchiveReader reader;
  if (!reader.Open(hostPath, file, /*onlyMarked=*/true)) return false;
  struct archive_entry* entry = nullptr;
  return FirstHeaderShowsArchive(archive_read_next_header(reader.archive, &entry));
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
  auto index = ArchiveIndex::Read(candidate, file);
  if (!index) return nullptr;
  recent_.push_front(index);
  if (recent_.size() > kRecentIndexes) recent_.pop_back();
  return index;
}

bool ArchiveShelf::InArchive(const std::string& hostPath) {
  std::string inner;
  return Holding(hostPath, inner) != nullptr;
}

}  // namespace pc
