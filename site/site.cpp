// The --site command: its options, the plan of what a run draws, the workers, the pages.
//
// Decisions:
// - A run draws a piece again only when its size or modification time differ from the
//   manifest's and then its bytes do too (a touched file keeps its picture), or when one of
//   its files is gone. A pack's members carry the pack's time.
// - --shard K/N takes the K-th of N runs of the pieces in the catalogue's order (which every
//   machine works out alike from the same inputs), draws them and writes their pages and a
//   manifest of its own share; the run without --shard takes those in, so it draws nothing
//   they drew, and writes the indexes, the player and the one manifest.
// - Pictures are drawn into a scratch folder inside the site and moved into place, so a
//   picture on its way out never passes a link in the tree.
#include "site/site.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "host/common/interrupt.h"
#include "host/common/option_table.h"
#include "host/common/shard.h"
#include "render/render.h"
#include "site/catalogue.h"
#include "site/pages.h"
#include "site/site_files.h"
#include "site/thumbnail.h"

namespace site {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageStatus = 2;
constexpr int kFailedStatus = 1;
constexpr uint64_t kMaxPieceBytes = uint64_t(64) << 20;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);
// What the pictures depend on besides the pieces' bytes; a change draws every piece again.
constexpr const char* kSettings = "render";
constexpr const char* kManifestName = "manifest";
constexpr std::string_view kShardPrefix = "shard-";
// The files a player folder must hold to be one.
constexpr const char* kPlayerFiles[] = {"index.html", "page.js", "tessera.js", "tessera.wasm"};

struct Command {
  std::string out;
  std::vector<std::string> inputs;
  std::string title;
  std::string player;
  host::Shard shard;
  bool help = false;

  bool Sharded() const { return shard.Sharded(); }
};

constexpr host::Option<Command> kSiteOptions[] = {
    {"", "", "Options:"},
    {"--shard", "K/N",
     "draw only the K-th of N shares of the pieces; a last run without it "
     "writes the indexes",
     [](Command& c, const std::string& value, std::string& message) {
       return host::ParseShard(value, c.shard, message);
     }},
    {"--player", "DIR",
     "the web player to copy in (default: the installed one, else the "
     "build tree's build-web/site)",
     [](Command& c, const std::string& value, std::string&) {
       c.player = value;
       return true;
     }},
    {"--title", "TEXT", "the name of the top page (default: the first input's)",
     [](Command& c, const std::string& value, std::string&) {
       c.title = value;
       return true;
     }},
    {"--help", "", "",
     [](Command& c, const std::string&, std::string&) {
       c.help = true;
       return true;
     },
     true},
};
constexpr std::size_t kHelpColumn = 17;

std::string Usage(const std::string& name) {
  return "Usage: " + name +
         " --site [OPTIONS] OUTDIR INPUT...\n"
         "Makes a folder of static web pages of the art in the files, folders and packs named:\n"
         "an index for every folder and pack, a picture and a page for every piece, and a\n"
         "\"play\" view in the web player. A run again redraws only what changed.\n\n" +
         host::OptionHelp(kSiteOptions, kHelpColumn);
}

// A player folder: --player, else the installed one beside the program, else the web build
// beside the build tree the program was built in.
std::string FindPlayer(const Command& command) {
  const auto holds = [](const fs::path& dir) {
    std::error_code error;
    return std::all_of(std::begin(kPlayerFiles), std::end(kPlayerFiles),
                       [&](const char* file) { return fs::is_regular_file(dir / file, error); });
  };
  if (!command.player.empty()) return holds(command.player) ? command.player : std::string();
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error).parent_path();
  for (const fs::path& candidate : {program / ".." / "share" / "tessera" / "web",
                                    program / ".." / ".." / "build-web" / "site"}) {
    if (holds(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

// A piece's bytes, whole; false with the reason.
bool ReadPiece(const host::PieceSource& source, std::string& bytes, std::string& error) {
  std::unique_ptr<pc::ByteSource> member;
  if (source.archive != nullptr) {
    if (source.archive->OpenMember(source.member, member) != pc::kDosOk) {
      error = "cannot be read from its pack";
      return false;
    }
    bytes.resize(member->Size());
    std::size_t done = 0;
    if (member->ReadAt(0, bytes.data(), bytes.size(), done) != pc::kDosOk || done != bytes.size()) {
      error = "cannot be read from its pack";
      return false;
    }
    return true;
  }
  std::FILE* file = std::fopen(source.name.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot be read";
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
    if (bytes.size() > kMaxPieceBytes) break;
  }
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  if (!read) error = "cannot be read";
  if (bytes.size() > kMaxPieceBytes) error = "larger than 64 MiB";
  return error.empty();
}

struct Run {
  const std::string& name;
  const Command& command;
  OutputTree& tree;
  Catalogue& catalogue;
  const Manifest& previous;
  std::string scratch;
  std::atomic<std::size_t> drawn{0};
};

bool HasFiles(const OutputTree& tree, const Piece& piece, const PieceRecord& record) {
  const std::string key = piece.Key();
  return tree.IsFile(key) &&
         (!record.error.empty() || (tree.IsFile(key + ".png") && tree.IsFile(key + ".t.png")));
}

// The manifest's record of a piece, when it is of the same input.
const PieceRecord* Known(const Run& run, const Piece& piece) {
  const auto found = run.previous.find(piece.Key());
  if (found == run.previous.end() || found->second.source != piece.source.name) return nullptr;
  return &found->second;
}

// Draws one piece (or finds its bytes unchanged); its record says how it went.
void Draw(Run& run, host::PieceRenderer& renderer, Piece& piece, std::size_t job) {
  PieceRecord& record = piece.record;
  record = PieceRecord{};
  record.source = piece.source.name;
  record.size = piece.size;
  record.modifiedNs = piece.modifiedNs;
  std::string bytes;
  if (!ReadPiece(piece.source, bytes, record.error)) return;
  record.size = bytes.size();
  record.hash = ContentHash(bytes);
  const PieceRecord* known = Known(run, piece);
  if (known != nullptr && known->hash == record.hash && HasFiles(run.tree, piece, *known)) {
    record = *known;
    record.size = bytes.size();
    record.modifiedNs = piece.modifiedNs;
    return;
  }
  ++run.drawn;
  record.sauce = ReadSauce(bytes);
  const std::string key = piece.Key();
  bool changed = false;
  if (!run.tree.Write(key, bytes, changed, record.error)) return;
  const std::string scratchName = std::to_string(job) + ".png";
  const std::string scratchPath = run.scratch + "/" + scratchName;
  Thumbnail thumbnail;
  host::PngTarget target;
  target.name = scratchPath;
  target.shown = key + ".png";
  if (renderer.Render(piece.source, target, {}, 1, record.error) == host::RenderOutcome::kDrawn &&
      MakeThumbnail(scratchPath, thumbnail, record.error) &&
      run.tree.MoveIn(scratchName, key + ".png", record.error) &&
      run.tree.Write(key + ".t.png", thumbnail.png, changed, record.error)) {
    record.pictureWidth = thumbnail.pictureWidth;
    record.pictureHeight = thumbnail.pictureHeight;
    record.thumbWidth = thumbnail.width;
    record.thumbHeight = thumbnail.height;
    return;
  }
  if (record.error.empty()) record.error = "cannot be drawn";
  std::remove(scratchPath.c_str());
  run.tree.Remove(key + ".png");
  run.tree.Remove(key + ".t.png");
}

// The jobs on every core, with a progress line on a terminal.
void DrawAll(Run& run, const std::vector<std::size_t>& jobs) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  const auto work = [&] {
    host::PieceRenderer renderer(&host::InterruptRequested());
    for (std::size_t i; !host::InterruptRequested() && (i = next++) < jobs.size(); ++finished) {
      Draw(run, renderer, run.catalogue.pieces[jobs[i]], i);
    }
  };
  const bool progress = ::isatty(STDERR_FILENO) == 1;
  const auto show = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const std::size_t done = finished;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::fprintf(stderr, "\r\033[K%s: %zu of %zu pieces, %.0f a second", run.name.c_str(), done,
                   jobs.size(), seconds > 0 ? double(done) / seconds : 0.0);
      if (done >= jobs.size() || host::InterruptRequested()) break;
      std::this_thread::sleep_for(kProgressPeriod);
    }
    std::fputs("\r\033[K", stderr);
  };
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    if (progress && !jobs.empty()) threads.emplace_back(show);
  } catch (const std::system_error&) {
    // Fewer threads than cores: those there are share the jobs.
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

void Note(std::vector<std::string>& failures, const std::string& error) {
  if (!error.empty()) failures.push_back(error);
}

// The player's files into the site, each written only when it differs.
void CopyPlayer(OutputTree& tree, const std::string& player, std::vector<std::string>& failures) {
  std::error_code error;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(player, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
      failures.push_back(file.string() + ": cannot be read");
      continue;
    }
    std::string bytes;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      bytes.append(buffer, got);
    std::fclose(in);
    bool changed = false;
    std::string message;
    tree.Write(std::string(kPlayerFolder) + "/" + file.filename().string(), bytes, changed,
               message);
    Note(failures, message);
  }
}

std::string DefaultTitle(const std::vector<std::string>& inputs) {
  const fs::path first = fs::path(inputs.front()).lexically_normal();
  const std::string name = (first.has_filename() ? first : first.parent_path()).filename().string();
  return ToUtf8(name.empty() || name == "." ? std::string("art") : name);
}

}  // namespace

std::vector<std::string> SiteOptionNames() {
  return host::OptionNames(kSiteOptions);
}

int RunSite(const std::string& name, const std::vector<std::string>& args) {
  Command command;
  std::string message;
  std::size_t next = 0;
  if (!host::ParseOptions(kSiteOptions, args, name, "unknown --site option ",
                          " (see --site --help)", command, next, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kUsageStatus;
  }
  if (command.help) {
    std::fputs(Usage(name).c_str(), stdout);
    return 0;
  }
  if (args.size() < next + 2) {
    std::fprintf(stderr,
                 "%s: --site needs an output folder and at least one input (see --site --help)\n",
                 name.c_str());
    return kUsageStatus;
  }
  command.out = args[next];
  command.inputs.assign(args.begin() + std::ptrdiff_t(next + 1), args.end());
  const host::InterruptHandlers handlers;

  OutputTree tree;
  if (!tree.Open(command.out, message)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
    return kFailedStatus;
  }
  Catalogue catalogue = Walk(command.inputs, command.out);
  catalogue.title = command.title.empty() ? DefaultTitle(command.inputs) : command.title;
  std::vector<std::string> failures = catalogue.failures;

  // What the last runs left: the manifest, then each shard's own.
  Manifest previous;
  std::string text;
  if (tree.Read(std::string(kStateFolder) + "/" + kManifestName, text)) {
    ReadManifest(text, kSettings, previous);
  }
  std::vector<std::string> shardFiles;
  for (const std::string& file : tree.Files(kStateFolder)) {
    if (!file.starts_with(kShardPrefix)) continue;
    shardFiles.push_back(file);
    if (tree.Read(std::string(kStateFolder) + "/" + file, text))
      ReadManifest(text, kSettings, previous);
  }

  const std::size_t total = catalogue.pieces.size();
  const std::size_t first = command.shard.First(total);
  const std::size_t last = command.shard.Last(total);
  Run run{name, command, tree, catalogue, previous, {}, {}};
  std::vector<std::size_t> jobs;
  for (std::size_t i = first; i < last; ++i) {
    Piece& piece = catalogue.pieces[i];
    const PieceRecord* known = Known(run, piece);
    if (known != nullptr && known->size == piece.size && known->modifiedNs == piece.modifiedNs &&
        HasFiles(tree, piece, *known)) {
      piece.record = *known;
    } else {
      jobs.push_back(i);
    }
  }
  if (!jobs.empty() && !tree.MakeScratch(kStateFolder, run.scratch, message)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
    return kFailedStatus;
  }
  DrawAll(run, jobs);
  if (host::InterruptRequested()) {
    // What was drawn stays in place; the manifest does not know it yet, so a run again checks
    // those pieces afresh. The scratch folder goes with the tree.
    std::fprintf(stderr, "%s: interrupted; the site's pages are as the last whole run left them\n",
                 name.c_str());
    return host::kInterruptedStatus;
  }
  // Pieces outside the share keep what the manifest knows of them, for their neighbours' pages.
  for (std::size_t i = 0; i < total; ++i) {
    if (i >= first && i < last) continue;
    if (const PieceRecord* known = Known(run, catalogue.pieces[i]))
      catalogue.pieces[i].record = *known;
  }

  const std::string player = command.Sharded() ? std::string() : FindPlayer(command);
  const auto write = [&](const std::string& relative, std::string_view bytes) {
    bool changed = false;
    std::string error;
    if (!tree.Write(relative, bytes, changed, error)) failures.push_back(error);
  };
  for (std::size_t i = first; i < last; ++i) {
    const Piece& piece = catalogue.pieces[i];
    if (!piece.record.error.empty())
      failures.push_back(piece.source.name + ": " + piece.record.error);
    write(piece.Key() + ".html", PiecePage(catalogue, i, !player.empty()));
  }

  Manifest manifest;
  for (std::size_t i = first; i < last; ++i)
    manifest[catalogue.pieces[i].Key()] = catalogue.pieces[i].record;
  if (command.Sharded()) {
    const std::string file = std::string(kStateFolder) + "/" + std::string(kShardPrefix) +
                             std::to_string(command.shard.index) + "-of-" +
                             std::to_string(command.shard.count);
    write(file, WriteManifest(manifest, kSettings));
  } else {
    for (std::size_t f = 0; f < catalogue.folders.size(); ++f) {
      const Folder& folder = catalogue.folders[f];
      for (std::size_t part = 0; part < folder.parts.size(); ++part) {
        const std::string page =
            folder.path.empty() ? folder.parts[part] : folder.path + "/" + folder.parts[part];
        write(page, IndexPage(catalogue, int(f), part));
      }
    }
    write(std::string(kAssetFolder) + "/site.css", kSiteCss);
    write(std::string(kAssetFolder) + "/site.js", kSiteJs);
    if (player.empty()) {
      std::fprintf(stderr,
                   "%s: no web player (./build.sh web builds it, --player DIR names one); the "
                   "site has no play view\n",
                   name.c_str());
    } else {
      CopyPlayer(tree, player, failures);
    }
    // The files of pieces no input holds any more.
    for (const auto& [key, record] : previous) {
      if (manifest.count(key) != 0) continue;
      for (const char* suffix : {"", ".html", ".png", ".t.png"}) tree.Remove(key + suffix);
    }
    write(std::string(kStateFolder) + "/" + kManifestName, WriteManifest(manifest, kSettings));
    for (const std::string& file : shardFiles) tree.Remove(std::string(kStateFolder) + "/" + file);
  }
  for (const std::string& failure : failures)
    std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.c_str());
  std::fprintf(stderr, "%s: %zu pieces in %s, %zu drawn\n", name.c_str(), last - first,
               command.out.c_str(), run.drawn.load());
  return failures.empty() ? 0 : kFailedStatus;
}

}  // namespace site
