// Decisions:
// - The page has room for every row the interpreter can reach: its cursor stops at row 32767,
//   so the page holds 32767 rows (5 MiB) and loading stops once the picture is that deep, as
//   the viewer's loader stops at its own row limit. Only the rows a piece touches are ever
//   backed by memory, and the file is read a block at a time, so a file of any size costs
//   the same few megabytes.
// - A piece starts from a fresh console and interpreter, as the first file of a run does:
//   nothing of one piece's parser state or saved cursor reaches the next.
// - A read error fails the piece rather than drawing what came before it, so no cut-off
//   picture passes for a whole one.
// - A SAUCE record counts when the file's last 128 bytes begin with "SAUCE"; its comment
//   block counts when it stands where the record's comment count puts it. Both are cut off
//   before reading, so they never render even without an end-of-file mark in front.
// - At most 64 MiB of a file are read. Text that deep reaches the row limit long before, so
//   only bytes that never move the text down (cursor commands, bells) can run on that far;
//   such a file fails instead of keeping a core busy for minutes.
#include "render/render.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ansi/ansi.h"
#include "host/common/png_writer.h"
#include "pc/control_chars.h"
#include "pc/dos/status.h"
#include "render/file_bytes.h"
#include "render/formats/art_format.h"
#include "render/formats/readers.h"
#include "render/stretch.h"
#include "tessera/art_pieces.h"
#include "units/console.h"
#include "units/screen_setup.h"

namespace host {
namespace {

constexpr uint16_t kRowLimit = ansi::kMaxCursorRow;
constexpr std::size_t kPageBytes = std::size_t(kRowLimit) * pc::kBytesPerRow;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr uint64_t kArtByteLimit = 64ull << 20;

// A file read as a text file, a block at a time: every byte, up to the end of the art or the
// first 1Ah. A source of the loader's pieces (tessera/art_pieces.h).
class ArtReader {
 public:
  ArtReader(pc::ByteSource& bytes, uint64_t artBytes) : bytes_(bytes), left_(artBytes) {}

  std::string_view Buffered() {
    if (pos_ == end_) Fill();
    return {reinterpret_cast<const char*>(buffer_.data()) + pos_, mark_ - pos_};
  }
  void Consume(std::size_t count) { pos_ += count; }
  int Error() const { return error_; }
  // Every byte it was allowed to read has been read.
  bool Exhausted() const { return left_ == 0 && pos_ == end_; }

 private:
  void Fill() {
    pos_ = end_ = mark_ = 0;
    if (left_ == 0) return;
    std::size_t got = 0;
    const std::size_t wanted = std::size_t(std::min<uint64_t>(left_, kReadBlock));
    if (bytes_.ReadAt(offset_, buffer_.data(), wanted, got) != pc::kDosOk) {
      error_ = ReadErrorOf(bytes_);
      left_ = 0;
      return;
    }
    if (got == 0) {
      left_ = 0;  // a file that shrank ends where it now ends
      return;
    }
    end_ = got;
    left_ -= uint64_t(got);
    offset_ += uint64_t(got);
    const void* mark = std::memchr(buffer_.data(), control::kEndOfFile, end_);
    mark_ =
        mark == nullptr ? end_ : std::size_t(static_cast<const uint8_t*>(mark) - buffer_.data());
  }

  pc::ByteSource& bytes_;
  uint64_t left_;
  uint64_t offset_ = 0;
  std::array<uint8_t, kReadBlock> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t mark_ = 0;  // the first 1Ah in the buffer, or end_
  int error_ = 0;
};

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

PieceRenderer::PieceRenderer(const std::atomic<bool>* stop) : stop_(stop) {
  units::LoadScreenFont(machine_);
  machine_.Bus().Video().CaptureFrame(screen_);
}

int64_t FindMember(const pc::ArchiveIndex& index, const std::string& inner) {
  const std::size_t slash = inner.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? inner : inner.substr(slash + 1);
  const int64_t folder =
      index.FindFolder(slash == std::string::npos ? std::string() : inner.substr(0, slash));
  if (folder < 0 || name.empty()) return -1;
  for (const uint32_t child : index.Node(uint32_t(folder)).children) {
    if (index.Node(child).name == name) return index.Node(child).folder ? -1 : int64_t(child);
  }
  return -1;
}

namespace {

// A piece's bytes, or false with the reason.
bool OpenPiece(const PieceSource& source, std::unique_ptr<pc::ByteSource>& bytes,
               std::string& error) {
  if (source.archive == nullptr) return OpenHostFile(source.name, bytes, error);
  const int status = source.archive->OpenMember(source.member, bytes);
  if (status == pc::kDosOk) return true;
  if (status == pc::kDosFileNotFound) {
    error = "no such member in its archive";
  } else if (status == pc::kDosAccessDenied) {
    error = "encrypted in its archive";
  } else if (status == pc::kDosTooManyOpenFiles) {
    error = std::strerror(EMFILE);
  } else {
    error = "damaged in its archive, or larger than 64 MiB";
  }
  return false;
}

}  // namespace

namespace {

constexpr std::size_t kHeadBytes = 16;

// A file that is a picture already, by its signature.
bool IsPicture(const std::vector<uint8_t>& head) {
  const auto begins = [&](const char* magic, std::size_t length) {
    return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
  };
  return begins("\x89PNG\r\n\x1a\n", 8) || begins("GIF87a", 6) || begins("GIF89a", 6) ||
         begins("\xff\xd8\xff", 3);
}

using Reader = bool (*)(formats::Bytes, const formats::ReadContext&, formats::CellPicture&,
                        std::string&);

Reader ReaderOf(formats::ArtFormat format) {
  switch (format) {
    case formats::ArtFormat::kBinaryText:
      return formats::ReadBinaryText;
    case formats::ArtFormat::kXBin:
      return formats::ReadXBin;
    case formats::ArtFormat::kArtWorx:
      return formats::ReadArtWorx;
    case formats::ArtFormat::kIceDraw:
      return formats::ReadIceDraw;
    case formats::ArtFormat::kPcBoard:
      return formats::ReadPcBoard;
    case formats::ArtFormat::kTundra:
      return formats::ReadTundra;
    default:
      return formats::ReadPlainText;
  }
}

// Which glyphs of a 16-line font have ink: a blank glyph never shows its foreground.
uint16_t AnsiColoursUsed(const uint8_t* cells, int rows, const uint8_t* font, bool blinkMode) {
  std::array<bool, 256> inked{};
  for (std::size_t g = 0; g < inked.size(); ++g) {
    const uint8_t* glyph = font + g * pc::kCellHeight;
    inked[g] = std::any_of(glyph, glyph + pc::kCellHeight, [](uint8_t bits) { return bits; });
  }
  uint16_t used = 0;
  const std::size_t count = std::size_t(rows) * pc::kColumns;
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t attribute = cells[i * 2 + 1];
    used |= uint16_t(1u << (blinkMode ? (attribute >> 4) & 7 : attribute >> 4));
    if (inked[cells[i * 2]]) used |= uint16_t(1u << (attribute & 0x0F));
  }
  return used;
}

// The lines of a page of cells as 4-bit bytes.
struct CellLines {
  const uint8_t* cells;
  const pc::TextLook* look;
  const std::atomic<bool>* stop;

  static bool Draw(const void* context, int y, const std::array<uint8_t, 16>& numbers,
                   uint8_t* packed) {
    const CellLines& lines = *static_cast<const CellLines*>(context);
    if (lines.stop != nullptr && *lines.stop) return false;
    pc::DrawCellLineNibbles(lines.cells + std::size_t(y / pc::kCellHeight) * pc::kBytesPerRow,
                            y % pc::kCellHeight, *lines.look, numbers, packed);
    return true;
  }
};

// The same for a picture of a format's cells.
struct PictureLines {
  const formats::CellPicture* picture;
  const formats::CellLook* look;
  const std::atomic<bool>* stop;

  static bool Draw(const void* context, int y, const std::array<uint8_t, 16>& numbers,
                   uint8_t* packed) {
    const PictureLines& lines = *static_cast<const PictureLines*>(context);
    if (lines.stop != nullptr && *lines.stop) return false;
    formats::DrawPictureLineNibbles(*lines.picture, *lines.look, y, numbers, packed);
    return true;
  }
};

std::string WriteFailure(const PngTarget& target, const std::string& error) {
  return error == "interrupted" ? error : "cannot write " + target.shown + ": " + error;
}

}  // namespace

RenderOutcome PieceRenderer::Render(const PieceSource& source, const PngTarget& target,
                                    const RenderChoices& choices, int threads, std::string& error) {
  rows_ = 0;
  cut_ = false;
  std::unique_ptr<pc::ByteSource> bytes;
  if (!OpenPiece(source, bytes, error)) return RenderOutcome::kFailed;
  const uint64_t size = bytes->Size();
  if (size == 0) {
    error = "empty file";
    return RenderOutcome::kFailed;
  }
  std::vector<uint8_t> head;
  int readError = 0;
  if (!ReadAt(*bytes, 0, kHeadBytes, head, readError)) {
    error = std::strerror(readError);
    return RenderOutcome::kFailed;
  }
  if (IsPicture(head)) {
    error = "a picture already (PNG, GIF or JPEG), not art";
    return RenderOutcome::kPicture;
  }
  std::vector<uint8_t> tail;
  if (!ReadSauceTail(*bytes, tail, readError)) {
    error = std::strerror(readError);
    return RenderOutcome::kFailed;
  }
  const formats::Sauce sauce = formats::ReadSauce(size, tail);
  const formats::ArtFormat format =
      choices.type.value_or(formats::ChooseFormat(sauce, source.name, head));
  if (format == formats::ArtFormat::kAnsi) {
    return RenderAnsi(*bytes, sauce, target, choices, threads, error);
  }
  return RenderCells(*bytes, sauce, format, target, choices, threads, error);
}

RenderOutcome PieceRenderer::RenderAnsi(pc::ByteSource& bytes, const formats::Sauce& sauce,
                                        const PngTarget& target, const RenderChoices& choices,
                                        int threads, std::string& error) {
  const std::unique_ptr<uint8_t, FreeDeleter> page(
      static_cast<uint8_t*>(std::calloc(kPageBytes, 1)));
  if (page == nullptr) {
    error = "out of memory";
    return RenderOutcome::kFailed;
  }
  units::Console console(machine_);
  ansi::AnsiInterpreter ansi(console, {page.get(), kPageBytes});
  ArtReader reader(bytes, std::min(sauce.artBytes, kArtByteLimit));
  // The viewer's loading, with the interpreter's own row limit in place of the viewer's.
  tessera::StartArt(console, ansi);
  tessera::FeedArt(reader, ansi, kRowLimit);
  if (reader.Error() != 0) {
    error = std::strerror(reader.Error());
    return RenderOutcome::kFailed;
  }
  if (sauce.artBytes > kArtByteLimit && ansi.DeepestRow < kRowLimit && reader.Exhausted()) {
    error = "no end in the first 64 MiB of art";
    return RenderOutcome::kFailed;
  }
  rows_ = ansi.DeepestRow;
  if (rows_ == 0) {
    error = "nothing to draw";
    return RenderOutcome::kFailed;
  }
  cut_ = ansi.DeepestRow >= kRowLimit && !reader.Buffered().empty();

  pc::TextLook look = pc::TextLook::Of(screen_);
  look.blinkMode = !choices.ice.value_or(sauce.Ice());
  look.blinkOn = true;
  look.dotsPerCell =
      choices.dots.value_or(sauce.Dots() != 0 ? sauce.Dots() : pc::kDotsPerCharacter);
  const int width = pc::kColumns * look.dotsPerCell;
  const int height = rows_ * pc::kCellHeight;
  const uint8_t* cells = page.get();
  const std::atomic<bool>* stop = stop_;
  const LineDrawer draw = [cells, &look, stop](int y, uint8_t* colours) {
    if (stop != nullptr && *stop) return false;
    pc::DrawCellLine(cells + std::size_t(y / pc::kCellHeight) * pc::kBytesPerRow,
                     y % pc::kCellHeight, look, colours);
    return true;
  };
  const Stretch stretch{choices.scale, choices.aspect, look.dotsPerCell};
  const uint16_t used = AnsiColoursUsed(cells, rows_, look.font, look.blinkMode);
  // Unstretched, lines go from the cells to the file's bytes in one step.
  const CellLines lines{cells, &look, stop};
  const NibbleDrawer nibbles{CellLines::Draw, &lines};
  if (WritePalettePng(target, stretch.Width(width), stretch.Height(height),
                      pc::FrameColours(screen_), PngPacking::kFast, threads,
                      stretch.Wrap(draw, width, height, 1), error, used,
                      stretch.Unstretched() ? &nibbles : nullptr)) {
    return RenderOutcome::kDrawn;
  }
  error = WriteFailure(target, error);
  return RenderOutcome::kFailed;
}

RenderOutcome PieceRenderer::RenderCells(pc::ByteSource& bytes, const formats::Sauce& sauce,
                                         formats::ArtFormat format, const PngTarget& target,
                                         const RenderChoices& choices, int threads,
                                         std::string& error) {
  std::vector<uint8_t> art;
  int readError = 0;
  if (!ReadAt(bytes, 0, std::min(sauce.artBytes, kArtByteLimit), art, readError)) {
    error = std::strerror(readError);
    return RenderOutcome::kFailed;
  }
  const pc::Colours vga = pc::FrameColours(screen_);
  formats::CellPicture picture;
  const formats::ReadContext context{sauce, choices.columns, vga};
  if (!ReaderOf(format)(art, context, picture, error)) return RenderOutcome::kFailed;
  art = {};
  if (picture.rows == 0 || picture.columns == 0) {
    error = "nothing to draw";
    return RenderOutcome::kFailed;
  }
  rows_ = picture.rows;
  cut_ = picture.cut;
  if (choices.ice) picture.ice = *choices.ice;
  if (sauce.Dots() != 0) picture.dots = sauce.Dots();
  if (choices.dots) picture.dots = *choices.dots;
  const formats::CellLook look = formats::LookOf(picture, screen_.font.data(), vga);
  const int width = picture.columns * picture.dots;
  const long long height = (long long)picture.rows * look.glyphHeight;
  const std::atomic<bool>* stop = stop_;
  const LineDrawer draw = [&picture, &look, stop](int y, uint8_t* out) {
    if (stop != nullptr && *stop) return false;
    formats::DrawPictureLine(picture, look, y, out);
    return true;
  };
  const Stretch stretch{choices.scale, choices.aspect, picture.dots};
  // Unstretched, a palette picture's lines go from the cells to the file's bytes in one step.
  const PictureLines lines{&picture, &look, stop};
  const NibbleDrawer nibbles{PictureLines::Draw, &lines};
  const bool written =
      picture.TrueColour()
          ? WriteTrueColourPng(target, stretch.Width(width), stretch.Height(int(height)), threads,
                               stretch.Wrap(draw, width, int(height), 3), error)
          : WritePalettePng(target, stretch.Width(width), stretch.Height(int(height)), look.colours,
                            PngPacking::kFast, threads, stretch.Wrap(draw, width, int(height), 1),
                            error, formats::ColoursUsed(picture, look),
                            stretch.Unstretched() ? &nibbles : nullptr);
  if (written) return RenderOutcome::kDrawn;
  error = WriteFailure(target, error);
  return RenderOutcome::kFailed;
}

}  // namespace host
