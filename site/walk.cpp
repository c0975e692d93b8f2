// The inputs as a catalogue. Symbolic links to files are followed; links to folders are not,
// so no loop of links makes a walk endless; the output folder is left out of any tree walked.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "site/catalogue.h"

namespace site {
namespace {

namespace fs = std::filesystem;

// A folder or a piece of the inputs, before it has its names in the output tree.
struct Node {
  // The name as found on disk or in the pack. Layout derives both the UTF-8 name to show and the
  // output name from it.
  std::string name;
  bool folder = false;
  std::vector<Node> children;
  // Set for pieces only, as are the size and time; a folder has just its name and children.
  host::PieceSource source;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
};

// The seconds are widened before the multiplication, so it is done in 64 bits whatever the width
// of time_t.
int64_t ModifiedNs(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Compares whole components, so "/out2" is not inside "/out". A path counts as inside itself.
bool IsInside(const fs::path& path, const fs::path& directory) {
  auto p = path.begin();
  for (auto d = directory.begin(); d != directory.end(); ++d, ++p) {
    if (d->empty()) continue;
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

// Goes down the pack's index from `folder`, adding to `name` on the way, so a source is called
// "pack.zip/dir/a.ans". Folders without members are kept as empty nodes.
void AddMembers(const std::shared_ptr<const host::SharedArchive>& archive, uint32_t folder,
                const std::string& name, int64_t modifiedNs, Node& into) {
  const pc::ArchiveIndex& index = archive->Index();
  for (const uint32_t child : index.Node(folder).children) {
    const pc::ArchiveNode& member = index.Node(child);
    Node node;
    node.name = member.name;
    node.folder = member.folder;
    if (member.folder) {
      AddMembers(archive, child, name + "/" + member.name, modifiedNs, node);
    } else {
      node.source = {name + "/" + member.name, archive, child};
      node.size = member.size;
      // Members carry no time the index keeps: the pack's own stands for all of them.
      node.modifiedNs = modifiedNs;
    }
    into.children.push_back(std::move(node));
  }
}

// A plain file: a piece, or a pack as a folder of its members.
void AddFile(const fs::path& path, Node& into, pc::ArchiveShelf& shelf,
             std::vector<std::string>& failures) {
  struct stat info {};
  // stat follows a link, so size and time are the target's while the node keeps the link's own
  // name. It can fail for a file that vanished after it was listed.
  if (::stat(path.c_str(), &info) != 0) {
    failures.push_back(path.string() + ": cannot be read");
    return;
  }
  Node node;
  node.name = path.filename().string();
  if (!shelf.IsArchive(path.string(), info)) {
    node.source = host::PieceSource::File(path.string());
    node.size = uint64_t(info.st_size);
    node.modifiedNs = ModifiedNs(info);
    into.children.push_back(std::move(node));
    return;
  }
  const std::shared_ptr<const pc::ArchiveIndex> index =
      pc::ArchiveIndex::Read(path.string(), pc::FileIdentity::Of(info));
  // A pack that cannot be read is reported and left out whole, not listed as a plain piece, and
  // the walk goes on.
  if (index == nullptr) {
    failures.push_back(path.string() + ": cannot be read as an archive");
    return;
  }
  node.folder = true;
  // Node 0 is where the pack's tree starts. One SharedArchive is made here and handed to all the
  // pack's members.
  AddMembers(std::make_shared<const host::SharedArchive>(index), 0, path.string(), ModifiedNs(info),
             node);
  into.children.push_back(std::move(node));
}

void AddDirectory(const fs::path& directory, Node& into, const fs::path& outCanonical,
                  pc::ArchiveShelf& shelf, std::vector<std::string>& failures) {
  std::error_code error;
  fs::directory_iterator it(directory, error);
  // An error from opening or from a later step ends the loop and is reported once after it. What
  // was gathered until then stays in `into`.
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code statusError;
    // symlink_status describes the entry itself, so a link to a folder is not a directory here.
    // The next test follows links and takes those to plain files; a link to a folder or to nothing
    // reaches the last branch and is reported.
    const fs::file_status own = it->symlink_status(statusError);
    if (fs::is_directory(own)) {
      std::error_code canonicalError;
      // Both sides are canonical, so the output folder is recognised however the input path or
      // `outdir` spells it.
      if (IsInside(fs::weakly_canonical(path, canonicalError), outCanonical)) continue;
      Node node;
      node.name = path.filename().string();
      node.folder = true;
      AddDirectory(path, node, outCanonical, shelf, failures);
      into.children.push_back(std::move(node));
    } else if (fs::is_regular_file(it->status(statusError))) {
      AddFile(path, into, shelf, failures);
    } else if (fs::is_symlink(own)) {
      failures.push_back(path.string() + ": a link to no plain file");
    }
  }
  if (error) failures.push_back(directory.string() + ": " + error.message());
}

// Names as a case-blind file system compares them: the tree may be served from one.
std::string Folded(const std::string& name) {
  std::string folded = name;
  // tolower is undefined for negative values, which a signed char from 80h up would give.
  for (char& c : folded) c = char(std::tolower(uint8_t(c)));
  return folded;
}

// The first of `base`, `stem~2.ext`, `stem~3.ext` ... whose files are all free.
std::string FreeBase(const std::string& wanted, bool folder, std::set<std::string>& used) {
  const std::size_t dot = wanted.rfind('.');
  // The number goes before the last extension: "a.tar.gz" becomes "a.tar~2.gz". A leading dot
  // starts no extension, so ".nfo" becomes ".nfo~2", and a folder "v1.0" becomes "v1.0~2".
  const bool hasExtension = !folder && dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
  const std::string extension = hasExtension ? wanted.substr(dot) : std::string();
  for (int n = 1;; ++n) {
    const std::string base = n == 1 ? wanted : stem + "~" + std::to_string(n) + extension;
    std::vector<std::string> files = {Folded(base)};
    if (!folder) {
      // A piece claims its page and pictures along with its own name. After "x.ans" has taken
      // "x.ans.png", a piece really called "x.ans.png" becomes "x.ans~2.png".
      for (const char* suffix : {".html", ".png", ".t.png"}) files.push_back(Folded(base + suffix));
    }
    if (std::none_of(files.begin(), files.end(),
                     [&](const std::string& file) { return used.count(file) != 0; })) {
      used.insert(files.begin(), files.end());
      return base;
    }
  }
}

// Names one folder's pages, child folders and pieces, then goes into the child folders. Entry
// `self` must already be in the catalogue with its path set, since the children's paths are built
// on it.
void Layout(Node& node, int self, Catalogue& catalogue) {
  // Folders come first and so get first choice of a name. Equal names, as from two inputs, keep
  // their order, and the earlier one stays without a number.
  std::stable_sort(node.children.begin(), node.children.end(), [](const Node& a, const Node& b) {
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  // Rounded up, and at least 1, so an empty folder still has its index.html.
  const std::size_t pages =
      std::max<std::size_t>(1, (node.children.size() + kRowsPerPage - 1) / kRowsPerPage);
  std::set<std::string> used;
  for (std::size_t page = 0; page < pages; ++page) {
    const std::string part =
        page == 0 ? "index.html" : "index-" + std::to_string(page + 1) + ".html";
    catalogue.folders[std::size_t(self)].parts.push_back(part);
    // Page names are claimed before any child is named: a piece called "index.html" becomes
    // "index~2.html".
    used.insert(part);
  }
  if (self == 0) {
    for (const char* reserved : {kPlayerFolder, kAssetFolder, kStateFolder}) used.insert(reserved);
  }
  // A copy, because the push_back below can move the folders and leave a reference dangling. The
  // other accesses go through `self` for the same reason.
  const std::string path = catalogue.folders[std::size_t(self)].path;
  for (Node& child : node.children) {
    const std::string base = FreeBase(SafeComponent(child.name), child.folder, used);
    if (child.folder) {
      // Taken before the push_back, so it is the index the new folder will have.
      const int index = int(catalogue.folders.size());
      Folder folder;
      folder.path = path.empty() ? base : path + "/" + base;
      folder.name = ToUtf8(child.name);
      folder.parent = self;
      catalogue.folders.push_back(std::move(folder));
      catalogue.folders[std::size_t(self)].folders.push_back(index);
      continue;
    }
    Piece piece;
    piece.source = std::move(child.source);
    piece.folder = path;
    piece.name = ToUtf8(child.name);
    piece.base = base;
    piece.size = child.size;
    piece.modifiedNs = child.modifiedNs;
    piece.folderIndex = self;
    // Position and index are both read as sizes before the piece is added: the first counts within
    // this folder, the second over the whole catalogue.
    piece.position = catalogue.folders[std::size_t(self)].pieces.size();
    catalogue.folders[std::size_t(self)].pieces.push_back(catalogue.pieces.size());
    catalogue.pieces.push_back(std::move(piece));
  }
  // Folders after their parent's pieces, so that each folder's pieces stay together.
  std::size_t folder = 0;
  for (Node& child : node.children) {
    if (!child.folder) continue;
    // `folder` advances only on folders, in the order the loop above listed them, so each child
    // meets its own entry. The index is passed by value and stays good while the call adds
    // folders.
    Layout(child, catalogue.folders[std::size_t(self)].folders[folder++], catalogue);
  }
}

}  // namespace

// Problems are gathered in `failures` and stop nothing; the other inputs are still catalogued.
Catalogue Walk(const std::vector<std::string>& inputs, const std::string& outdir) {
  Catalogue catalogue;
  std::error_code error;
  // The weak form also accepts an output folder that does not exist yet.
  const fs::path outCanonical = fs::weakly_canonical(fs::path(outdir), error);
  pc::ArchiveShelf shelf;
  Node top;
  top.folder = true;
  for (const std::string& input : inputs) {
    const fs::path path(input);
    // This follows links, so an input that is itself a link to a folder is walked, unlike such
    // links met inside a tree.
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      // The contents go straight into the top, without a level for the input itself. Folders of
      // the same name from two inputs are not merged: the second is numbered.
      AddDirectory(path, top, outCanonical, shelf, catalogue.failures);
    } else if (fs::is_regular_file(status)) {
      AddFile(path, top, shelf, catalogue.failures);
    } else {
      catalogue.failures.push_back(input + ": " + (error ? error.message() : "not a regular file"));
    }
  }
  // The root must be entry 0 before Layout runs, which also reserves the site's own folder names
  // for that index alone.
  catalogue.folders.push_back(Folder{});
  Layout(top, 0, catalogue);
  return catalogue;
}

}  // namespace site
