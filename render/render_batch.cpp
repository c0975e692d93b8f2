// The --render command: its options, the list of pieces, the shares of --shard, the workers,
// the progress line and the summary.
//
// Decisions:
// - A directory given mirrors its contents under OUTDIR: ART/sub/x.ans becomes
//   OUTDIR/sub/x.ans.png. A file given directly becomes OUTDIR/its-name.png.
// - Symbolic links to files are followed; links to directories are not, so no loop of links
//   can make the walk endless. The output directory is left out when it lies in a tree that
//   is walked.
// - Pictures are written inside OUTDIR by names taken one folder at a time, never through a
//   link (render/out_dir.h); a picture never replaces one of the pieces or a file that is not
//   a PNG. A single picture's folder must be there already.
// - Files that are pictures already (PNG, GIF, JPEG) are skipped in a batch and counted: a
//   batch run over its own output draws nothing twice.
// - Every line of the command's messages passes through Shown(): names reach the terminal
//   with their control bytes escaped.
// - Two pieces that would give the same picture: the first in the sorted list is rendered,
//   the other fails (in whichever share it falls), so no picture silently overwrites another.
// - The shares of --shard K/N are runs of the sorted list, share K taking pieces
//   (K-1)*M/N up to K*M/N of M, so every piece lies in exactly one share and a share keeps
//   its directories together.
// - Ctrl-C (or SIGTERM, SIGHUP) stops the workers after the line they are drawing; the
//   unfinished pictures are removed and the summary says the run was interrupted.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>

#include "host/common/interrupt.h"
#include "host/common/option_table.h"
#include "host/common/shard.h"
#include "render/formats/art_format.h"
#include "render/formats/cell_picture.h"
#include "render/info.h"
#include "render/out_dir.h"
#include "render/render.h"
#include "render/shown_name.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageStatus = 2;
constexpr int kFailedStatus = 1;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

constexpr int kMaxScale = 8;
constexpr int kMaxColumns = 65535;

struct Piece {
  PieceSource source;
  std::string target;  // as messages name it
  fs::path relative;   // the picture's path under OUTDIR
};

// The pieces' files (and archives) by device and inode: what no picture may replace.
using Identities = std::set<std::pair<dev_t, ino_t>>;

struct Plan {
  std::vector<Piece> pieces;
  std::vector<std::string> failures;  // "PATH: reason"
  Identities inputs;
};

struct Command {
  RenderChoices choices;
  Shard shard;
  std::string out;
  std::vector<std::string> arts;
  bool info = false;
  bool json = false;
};

// The value of `option` as a whole number from min to max, or false with the message.
bool TakeWhole(const char* option, const std::string& text, int min, int max, int& value,
               std::string& message) {
  const char* end = text.data() + text.size();
  int parsed = 0;
  const auto result = std::from_chars(text.data(), end, parsed);
  if (result.ec == std::errc() && result.ptr == end && parsed >= min && parsed <= max) {
    value = parsed;
    return true;
  }
  message = std::string(option) + " takes a whole number from " + std::to_string(min) + " to " +
            std::to_string(max) + ", not '" + text + "'";
  return false;
}

// What the table of --render's options fills in.
struct RenderParse {
  Command& command;
  bool help = false;
};

template <bool Command::*kFlag>
bool SetFlag(RenderParse& p, const std::string&, std::string&) {
  p.command.*kFlag = true;
  return true;
}

constexpr Option<RenderParse> kRenderOptions[] = {
    {"", "", "Options (the piece's SAUCE record decides what is not given):"},
    {"--ice", "", "attribute bit 7 brightens the background (iCE colours)",
     [](RenderParse& p, const std::string&, std::string&) {
       p.command.choices.ice = true;
       return true;
     }},
    {"--blink", "", "attribute bit 7 blinks; drawn in its on phase (the default)",
     [](RenderParse& p, const std::string&, std::string&) {
       p.command.choices.ice = false;
       return true;
     }},
    {"--dots", "8|9", "dots a character cell is wide (default: 9; 8 for BIN, XBin and the like)",
     [](RenderParse& p, const std::string& value, std::string& message) {
       if (value != "8" && value != "9") {
         message = "--dots takes 8 or 9, not '" + value + "'";
         return false;
       }
       p.command.choices.dots = value == "8" ? 8 : 9;
       return true;
     }},
    {"--type", "T", "read every piece as ans, bin, xb, adf, idf, pcb, tnd or asc",
     [](RenderParse& p, const std::string& value, std::string& message) {
       p.command.choices.type = formats::FormatNamed(value);
       if (!p.command.choices.type) {
         message = "--type takes ans, bin, xb, adf, idf, pcb, tnd or asc, not '" + value + "'";
         return false;
       }
       return true;
     }},
    {"--columns", "N", "the width of a BIN piece without a SAUCE record (default: 160)",
     [](RenderParse& p, const std::string& value, std::string& message) {
       return TakeWhole("--columns", value, 1, kMaxColumns, p.command.choices.columns, message);
     }},
    {"--scale", "N", "every dot drawn as N x N pixels (1 to 8; default: 1)",
     [](RenderParse& p, const std::string& value, std::string& message) {
       return TakeWhole("--scale", value, 1, kMaxScale, p.command.choices.scale, message);
     }},
    {"--aspect", "", "lines stretched to the 4:3 of a period monitor",
     [](RenderParse& p, const std::string&, std::string&) {
       p.command.choices.aspect = true;
       return true;
     }},
    {"--info", "", "print each file's SAUCE record, comments included; draws nothing",
     SetFlag<&Command::info>},
    {"--json", "", "with --info: one JSON object a line for each file", SetFlag<&Command::json>},
    {"--shard", "K/N", "draw only the K-th of N equal shares of the sorted list of files",
     [](RenderParse& p, const std::string& value, std::string& message) {
       return ParseShard(value, p.command.shard, message);
     }},
    {"--help", "", "",
     [](RenderParse& p, const std::string&, std::string&) {
       p.help = true;
       return true;
     },
     true},
};
// The column where the help of an option starts.
constexpr std::size_t kHelpColumn = 17;

std::string Usage(const std::string& name) {
  return "Usage: " + name +
         " --render [OPTIONS] OUT.png ART\n"
         "       " +
         name +
         " --render [OPTIONS] OUTDIR/ ART...\n"
         "       " +
         name +
         " --render --info [--json] FILE...\n"
         "Draws whole pieces of art as PNG pictures, every row the text reaches: ANSI, BIN,\n"
         "XBin, ArtWorx, iCE Draw, PCBoard, TundraDraw and plain text, each with its own font\n"
         "and colours. With an OUTDIR/ (a trailing slash), every file under the files and\n"
         "directories named is drawn, the tree mirrored under OUTDIR with .png added.\n\n" +
         OptionHelp(kRenderOptions, kHelpColumn);
}

// False with a message (the usage itself for --help).
bool ParseCommand(const std::string& name, const std::vector<std::string>& args, Command& command,
                  std::string& message, bool& help) {
  RenderParse parse{command};
  std::size_t i = 0;
  const bool parsed = ParseOptions(kRenderOptions, args, name, "unknown --render option ",
                                   " (see --render --help)", parse, i, message);
  help = parse.help;
  if (help) message = Usage(name);
  if (!parsed || help) return false;
  if (command.info) {
    if (i >= args.size()) {
      message = name + ": --render --info needs at least one file (see --render --help)";
      return false;
    }
    command.arts.assign(args.begin() + std::ptrdiff_t(i), args.end());
    return true;
  }
  if (command.json) {
    message = name + ": --json goes with --info (see --render --help)";
    return false;
  }
  if (args.size() - std::min(i, args.size()) < 2) {
    message = name + ": --render needs an output and at least one piece (see --render --help)";
    return false;
  }
  command.out = args[i];
  command.arts.assign(args.begin() + std::ptrdiff_t(i + 1), args.end());
  return true;
}

std::string Reason(const std::error_code& error) {
  return error.message();
}

bool IsInside(const fs::path& path, const fs::path& directory) {
  if (directory.empty()) return false;
  auto p = path.begin();
  for (auto d = directory.begin(); d != directory.end(); ++d, ++p) {
    if (d->empty()) continue;  // the trailing slash
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

void NoteInput(const struct stat& info, Plan& plan) {
  plan.inputs.insert({info.st_dev, info.st_ino});
}

// A piece whose picture is `relative` (a path under OUTDIR) with .png added.
void AddPiece(PieceSource source, const fs::path& relative, const Command& command, Plan& plan) {
  fs::path picture = relative;
  picture += ".png";
  plan.pieces.push_back(
      {std::move(source), (fs::path(command.out) / picture).string(), std::move(picture)});
}

// The members under a folder of an archive, as pieces whose pictures mirror it under `out`.
void AddMembers(const std::shared_ptr<const SharedArchive>& archive, uint32_t folder,
                const std::string& name, const fs::path& out, const Command& command, Plan& plan,
                std::size_t& found) {
  const pc::ArchiveIndex& index = archive->Index();
  for (const uint32_t child : index.Node(folder).children) {
    const pc::ArchiveNode& node = index.Node(child);
    if (node.folder) {
      AddMembers(archive, child, name + "/" + node.name, out / node.name, command, plan, found);
      continue;
    }
    AddPiece({name + "/" + node.name, archive, child}, out / node.name, command, plan);
    ++found;
  }
}

// A plain file as a piece, or, when it holds an archive, the archive's members mirrored under
// out/its-name. `given` when the command line names it: an archive without members is said.
void AddFile(const fs::path& path, const fs::path& out, pc::ArchiveShelf& shelf, bool given,
             const Command& command, Plan& plan, std::size_t& found) {
  struct stat info {};
  const bool known = ::stat(path.c_str(), &info) == 0;
  if (known) NoteInput(info, plan);
  if (!known || !shelf.IsArchive(path.string(), info)) {
    AddPiece(PieceSource::File(path.string()), out / path.filename(), command, plan);
    ++found;
    return;
  }
  const std::shared_ptr<const pc::ArchiveIndex> index =
      pc::ArchiveIndex::Read(path.string(), pc::FileIdentity::Of(info));
  if (index == nullptr) {
    plan.failures.push_back(path.string() + ": cannot be read as an archive");
    return;
  }
  std::size_t members = 0;
  AddMembers(std::make_shared<const SharedArchive>(index), 0, path.string(), out / path.filename(),
             command, plan, members);
  if (members == 0 && given) plan.failures.push_back(path.string() + ": no files to render");
  found += members;
}

// Every file under a directory, as pieces whose pictures mirror the tree under `out`.
void Walk(const fs::path& directory, const fs::path& out, const fs::path& outCanonical,
          pc::ArchiveShelf& shelf, const Command& command, Plan& plan, std::size_t& found) {
  std::error_code error;
  fs::directory_iterator it(directory, error);
  if (error) {
    plan.failures.push_back(directory.string() + ": " + Reason(error));
    return;
  }
  std::vector<fs::path> subdirectories;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      plan.failures.push_back(directory.string() + ": " + Reason(error));
      return;
    }
    const fs::path& path = it->path();
    std::error_code statusError;
    const fs::file_status own = it->symlink_status(statusError);
    if (fs::is_directory(own)) {
      subdirectories.push_back(path);
      continue;
    }
    if (!fs::is_regular_file(it->status(statusError))) {
      if (!fs::is_symlink(own)) continue;  // devices, pipes, sockets
      plan.failures.push_back(path.string() + ": " +
                              (statusError ? Reason(statusError) : "not a regular file"));
      continue;
    }
    AddFile(path, out, shelf, false, command, plan, found);
  }
  for (const fs::path& subdirectory : subdirectories) {
    std::error_code canonicalError;
    if (IsInside(fs::weakly_canonical(subdirectory, canonicalError), outCanonical)) continue;
    Walk(subdirectory, out / subdirectory.filename(), outCanonical, shelf, command, plan, found);
  }
}

Plan PlanBatch(const Command& command) {
  Plan plan;
  std::error_code error;
  const fs::path outCanonical = fs::weakly_canonical(fs::path(command.out), error);
  pc::ArchiveShelf shelf;
  for (const std::string& art : command.arts) {
    const fs::path path(art);
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      std::size_t found = 0;
      const std::size_t failuresBefore = plan.failures.size();
      Walk(path, fs::path(), outCanonical, shelf, command, plan, found);
      if (found == 0 && plan.failures.size() == failuresBefore) {
        plan.failures.push_back(art + ": no files to render");
      }
    } else if (fs::is_regular_file(status)) {
      std::size_t found = 0;
      AddFile(path, fs::path(), shelf, true, command, plan, found);
    } else {
      plan.failures.push_back(art + ": " + (error ? Reason(error) : "not a regular file"));
    }
  }
  return plan;
}

// The K-th of N runs of the sorted list. A piece whose picture an earlier one in the whole
// list already makes fails, in the share it falls in.
void ChooseShare(Plan& plan, const Shard& shard) {
  std::sort(plan.pieces.begin(), plan.pieces.end(),
            [](const Piece& a, const Piece& b) { return a.source.name < b.source.name; });
  const uint64_t total = plan.pieces.size();
  const std::size_t first = shard.First(total);
  const std::size_t last = shard.Last(total);
  std::set<std::string> targets;
  std::vector<Piece> kept;
  for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
    Piece& piece = plan.pieces[i];
    const bool repeated = !targets.insert(piece.target).second;
    if (i < first || i >= last) continue;
    if (repeated) {
      plan.failures.push_back(piece.source.name + ": its picture " + piece.target +
                              " is already made from another file");
    } else {
      kept.push_back(std::move(piece));
    }
  }
  plan.pieces = std::move(kept);
}

std::string Duration(double seconds) {
  const auto whole = uint64_t(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                static_cast<unsigned long long>(whole % 60));
  return text;
}

// What the workers found beside failures.
struct Tally {
  std::vector<std::string> notes;  // "PATH: ..." lines that are no failure
  std::size_t pictures = 0;        // files skipped as pictures already
};

// Where a piece's picture goes: `out` itself for a single picture, else a name inside the
// folders of OUTDIR, opened without following links; the folder's descriptor is kept in
// `folder` for the writer and closed by the caller.
bool TargetOf(const Piece& piece, const OutDir* outDir, const Identities& inputs, PngTarget& target,
              int& folder, std::string& error) {
  target.isInput = [&inputs](dev_t device, ino_t inode) {
    return inputs.count({device, inode}) != 0;
  };
  target.shown = piece.target;
  if (outDir == nullptr) {
    target.name = piece.target;
    return true;
  }
  std::vector<std::string> folders;
  for (const fs::path& name : piece.relative.parent_path()) folders.push_back(name.string());
  folder = outDir->Folder(folders, error);
  if (folder < 0) return false;
  target.directory = folder;
  target.name = piece.relative.filename().string();
  return true;
}

// Renders the pieces on every core; each failure is one line in `failures`.
void RenderAll(const std::string& name, const std::vector<Piece>& pieces,
               const RenderChoices& choices, const OutDir* outDir, const Identities& inputs,
               bool progress, std::vector<std::string>& failures, Tally& tally) {
  std::vector<std::string> errors(pieces.size());
  std::vector<RenderOutcome> outcomes(pieces.size(), RenderOutcome::kFailed);
  std::vector<char> cut(pieces.size(), 0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  const std::size_t workers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), pieces.size());
  // One piece alone is drawn on every core; many pieces take a core each.
  const int bandThreads =
      pieces.size() == 1 ? int(std::max(1u, std::thread::hardware_concurrency())) : 1;
  // A pack's members are taken in the archive's order: each is read once, as its reader passes.
  std::vector<std::size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  const auto place = [&](std::size_t i) {
    const PieceSource& source = pieces[i].source;
    const bool member = source.archive && source.member < source.archive->Index().NodeCount();
    return std::pair(static_cast<const void*>(source.archive.get()),
                     member ? source.archive->Index().Node(source.member).ordinal : 0);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
  auto work = [&] {
    PieceRenderer renderer(&InterruptRequested());
    while (!InterruptRequested()) {
      const std::size_t taken = next++;
      if (taken >= pieces.size()) break;
      const std::size_t i = order[taken];
      PngTarget target;
      int folder = -1;
      std::string error;
      if (TargetOf(pieces[i], outDir, inputs, target, folder, error)) {
        outcomes[i] = renderer.Render(pieces[i].source, target, choices, bandThreads, error);
        cut[i] = renderer.Cut() ? 1 : 0;
      }
      if (folder >= 0) ::close(folder);
      if (outcomes[i] == RenderOutcome::kFailed)
        errors[i] = error.empty() ? "cannot render" : error;
      if (outcomes[i] == RenderOutcome::kPicture) errors[i] = error;
      ++finished;
    }
  };
  // The line shows from the start and every tenth of a second until the last piece is done.
  auto showProgress = [&] {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
      const std::size_t done = finished;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double rate = seconds > 0 ? double(done) / seconds : 0;
      const std::string left =
          rate > 0 ? Duration(double(pieces.size() - done) / rate) : std::string("?");
      std::fprintf(stderr, "\r\033[K%s: %zu of %zu files, %.0f files/s, %s left",
                   Shown(name).c_str(), done, pieces.size(), rate, left.c_str());
      if (done == pieces.size() || InterruptRequested()) break;
      std::this_thread::sleep_for(kProgressPeriod);
    }
    std::fputs("\r\033[K", stderr);
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    if (progress) threads.emplace_back(showProgress);
  } catch (const std::system_error&) {
    // Fewer threads than cores: those there are, this one too, share the pieces.
  }
  work();
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (outcomes[i] == RenderOutcome::kPicture && outDir != nullptr) {
      ++tally.pictures;
      continue;
    }
    // A piece the interrupt stopped is not a failure of its own; the summary tells of it.
    if (!errors[i].empty() && !(InterruptRequested() && errors[i] == "interrupted")) {
      failures.push_back(pieces[i].source.name + ": " + errors[i]);
    } else if (cut[i] != 0) {
      tally.notes.push_back(pieces[i].source.name + ": cut at row " +
                            std::to_string(formats::kMaxRows) +
                            ", the deepest a picture goes; the rest is left out");
    }
  }
}

// A directory or an archive: what only a batch can draw.
bool IsCollection(const std::string& art, pc::ArchiveShelf& shelf) {
  struct stat info {};
  return ::stat(art.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || shelf.IsArchive(art, info));
}

// A host file, or a member named by the archive's path and the member's path inside it.
PieceSource SinglePiece(const std::string& art, pc::ArchiveShelf& shelf) {
  struct stat info {};
  std::error_code error;
  std::string inner;
  const std::shared_ptr<const pc::ArchiveIndex> index =
      ::stat(art.c_str(), &info) == 0
          ? nullptr
          : shelf.Holding(fs::weakly_canonical(art, error).string(), inner);
  if (index == nullptr) return PieceSource::File(art);  // opening it says what is wrong
  const int64_t member = FindMember(*index, inner);
  // A member that is not there is a node past the last, which opens as not found.
  return {art, std::make_shared<const SharedArchive>(index),
          member >= 0 ? uint32_t(member) : uint32_t(index->NodeCount())};
}

}  // namespace

std::vector<std::string> RenderOptionNames() {
  return OptionNames(kRenderOptions);
}

namespace {

// Says a line of the command's own on stderr, its names escaped.
void Say(const std::string& name, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", Shown(name).c_str(), Shown(line).c_str());
}

// The identity of the file a single piece is read from: the file, or the archive holding it.
void NoteSingleInput(const std::string& art, Plan& plan) {
  for (fs::path path(art); !path.empty(); path = path.parent_path()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode)) NoteInput(info, plan);
      return;
    }
    if (path == path.parent_path()) return;
  }
}

}  // namespace

int RunRender(const std::string& name, const std::vector<std::string>& args) {
  Command command;
  std::string message;
  bool help = false;
  if (!ParseCommand(name, args, command, message, help)) {
    if (help) {
      std::fputs(message.c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "%s\n", Shown(message).c_str());
    return kUsageStatus;
  }
  if (command.info) return PrintInfo(name, command.arts, command.json);
  const bool batch = command.out.ends_with('/');
  Plan plan;
  OutDir outDir;
  if (batch) {
    plan = PlanBatch(command);
    ChooseShare(plan, command.shard);
    std::string error;
    if (!plan.pieces.empty() && !outDir.Open(command.out, error)) {
      Say(name, error);
      return kFailedStatus;
    }
  } else {
    pc::ArchiveShelf shelf;
    if (command.arts.size() != 1 || IsCollection(command.arts[0], shelf)) {
      Say(name, "several pieces, a directory or a pack need an OUTDIR/ (a trailing slash)");
      return kUsageStatus;
    }
    plan.pieces.push_back({SinglePiece(command.arts[0], shelf), command.out, {}});
    NoteSingleInput(command.arts[0], plan);
  }

  const std::size_t total = plan.pieces.size() + plan.failures.size();
  const InterruptHandlers handlers;
  const bool progress = batch && ::isatty(STDERR_FILENO) == 1;
  Tally tally;
  RenderAll(name, plan.pieces, command.choices, batch ? &outDir : nullptr, plan.inputs, progress,
            plan.failures, tally);
  for (const std::string& note : tally.notes) Say(name, note);
  for (const std::string& failure : plan.failures) Say(name, failure);
  if (tally.pictures > 0) {
    Say(name, "skipped " + std::to_string(tally.pictures) + " of " + std::to_string(total) +
                  " files: pictures already (PNG, GIF or JPEG)");
  }
  if (InterruptRequested()) {
    Say(name, "interrupted; unfinished pictures were removed");
    return kInterruptedStatus;
  }
  if (!plan.failures.empty()) {
    if (batch) {
      Say(name, std::to_string(plan.failures.size()) + " of " + std::to_string(total) + " failed");
    }
    return kFailedStatus;
  }
  return 0;
}

}  // namespace host
