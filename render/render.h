#pragma once
// `tessera --render`: whole pieces of art as pictures. The file is read as the viewer's loader
// reads it, fed through the ANSI interpreter into a page as deep as the piece needs, and every
// row the text reached is drawn by the adapter's renderer into a 4-bit palette PNG, with the
// programs' font and the VGA's colours.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/archive.h"
#include "pc/machine.h"
#include "pc/renderer.h"

namespace host {

// What the command line says of how to draw; unset items follow the piece's SAUCE record.
struct RenderChoices {
  std::optional<bool> ice;  // attribute bit 7 brightens the background instead of blinking
  std::optional<int> dots;  // 8 or 9 dots a cell
};

// How a SAUCE record asks a piece to be drawn.
struct SauceLook {
  bool ice = false;
  int dots = 0;  // 0: the record does not say
};

// Where the art of a file ends, in front of its SAUCE record and comment block, and what the
// record's flags ask for.
struct ArtExtent {
  uint64_t artBytes = 0;
  SauceLook look;
  bool hasSauce = false;
};

// `tail` holds the last bytes of a file of `size` bytes (128 of them, or more to take in a
// comment block of up to 255 lines: 128 + 5 + 255 * 64).
ArtExtent ExtentOfArt(uint64_t size, const std::vector<uint8_t>& tail);
constexpr std::size_t kSauceTailBytes = 128 + 5 + 255 * 64;

// An archive whose members several threads take in turn: its reader goes one member at a time.
class SharedArchive {
 public:
  explicit SharedArchive(std::shared_ptr<const pc::ArchiveIndex> index)
      : index_(std::move(index)) {}
  const pc::ArchiveIndex& Index() const { return *index_; }
  // The member's bytes, or a DOS status.
  int OpenMember(uint32_t node, std::unique_ptr<pc::ByteSource>& bytes) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return index_->OpenMember(node, bytes);
  }

 private:
  std::shared_ptr<const pc::ArchiveIndex> index_;
  mutable std::mutex mutex_;
};

// A piece to draw: a host file, or a member of an archive.
struct PieceSource {
  std::string name;  // as messages name it: the host path, or the archive's and the member's
  std::shared_ptr<const SharedArchive> archive;  // empty for a host file
  uint32_t member = 0;

  static PieceSource File(std::string path) { return {std::move(path), nullptr, 0}; }
};

// The member that a path inside an archive names ("ART/PIECE.ANS"), or -1.
int64_t FindMember(const pc::ArchiveIndex& index, const std::string& inner);

// Renders pieces one after another on one virtual PC; one of these a thread.
class PieceRenderer {
 public:
  // Rendering stops, as a failure, once *stop becomes true.
  explicit PieceRenderer(const std::atomic<bool>* stop = nullptr);
  PieceRenderer(const PieceRenderer&) = delete;
  PieceRenderer& operator=(const PieceRenderer&) = delete;

  // The file `source` as a PNG at `target`. False, with a one-line reason, when it cannot be
  // read, holds nothing to draw or the picture cannot be written; no file is left behind then.
  // The picture is drawn and compressed on up to `threads` threads.
  bool Render(const PieceSource& source, const std::string& target, const RenderChoices& choices,
              int threads, std::string& error);

  // The rows the last rendered piece reached.
  uint16_t Rows() const { return rows_; }

 private:
  const std::atomic<bool>* stop_;
  pc::Machine machine_;
  pc::Frame screen_;  // the adapter with the programs' font loaded: font, palette, DAC
  uint16_t rows_ = 0;
};

// The whole command: `tessera --render [OPTIONS] OUT.png ART` or `OUTDIR/ ART...`. Returns the
// process's exit status.
int RunRender(const std::string& programName, const std::vector<std::string>& args);

// The names of --render's options, as --render --help lists them.
std::vector<std::string> RenderOptionNames();

}  // namespace host
