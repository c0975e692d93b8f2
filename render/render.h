#pragma once
// `tessera --render`: whole pieces of art as pictures. The file is read as the viewer's loader
// reads it, fed through the ANSI interpreter into a page as deep as the piece needs, and every
// row the text reached is drawn by the adapter's renderer into a palette PNG, with the
// programs' font and the VGA's colours. Pieces stored as cells (render/formats) are drawn
// with the font and colours they bring.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/common/png_writer.h"
#include "pc/dos/archive.h"
#include "pc/machine.h"
#include "pc/renderer.h"

namespace host {

namespace formats {
enum class ArtFormat;  // render/formats/art_format.h
struct Sauce;
}  // namespace formats

// What the command line says of how to draw; unset items follow the piece's SAUCE record.
struct RenderChoices {
  std::optional<bool> ice;  // attribute bit 7 brightens the background instead of blinking
  std::optional<int> dots;  // 8 or 9 dots a cell
  std::optional<formats::ArtFormat> type;  // else the record, the first bytes or the name say
  int columns = 0;                         // the width of binary text without a record
  int scale = 1;                           // each dot drawn as scale x scale pixels
  bool aspect = false;                     // lines stretched as a period monitor shows 4:3
};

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

// How a piece ended up.
enum class RenderOutcome { kDrawn, kFailed, kPicture };

// Renders pieces one after another on one virtual PC; one of these a thread.
class PieceRenderer {
 public:
  // Rendering stops, as a failure, once *stop becomes true.
  explicit PieceRenderer(const std::atomic<bool>* stop = nullptr);
  PieceRenderer(const PieceRenderer&) = delete;
  PieceRenderer& operator=(const PieceRenderer&) = delete;

  // The file `source` as a PNG at `target`. kFailed, with a one-line reason, when it cannot
  // be read, holds nothing to draw or the picture cannot be written; no file is left behind
  // then. kPicture, with nothing written, when the file holds a picture already (PNG, GIF or
  // JPEG). The picture is drawn and compressed on up to `threads` threads.
  RenderOutcome Render(const PieceSource& source, const PngTarget& target,
                       const RenderChoices& choices, int threads, std::string& error);

  // The rows the last rendered piece reached, and whether it went on past the deepest row.
  int Rows() const { return rows_; }
  bool Cut() const { return cut_; }

 private:
  RenderOutcome RenderAnsi(pc::ByteSource& bytes, const formats::Sauce& sauce,
                           const PngTarget& target, const RenderChoices& choices, int threads,
                           std::string& error);
  RenderOutcome RenderCells(pc::ByteSource& bytes, const formats::Sauce& sauce,
                            formats::ArtFormat format, const PngTarget& target,
                            const RenderChoices& choices, int threads, std::string& error);

  const std::atomic<bool>* stop_;
  pc::Machine machine_;
  pc::Frame screen_;  // the adapter with the programs' font loaded: font, palette, DAC
  int rows_ = 0;
  bool cut_ = false;
};

// The whole command: `tessera --render [OPTIONS] OUT.png ART` or `OUTDIR/ ART...`. Returns the
// process's exit status.
int RunRender(const std::string& programName, const std::vector<std::string>& args);

// The names of --render's options, as --render --help lists them.
std::vector<std::string> RenderOptionNames();

}  // namespace host
