#pragma once
// Helpers shared by the tests: temporary directories, running programs headless, and reading
// the traces and page dumps they leave.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/video.h"

namespace testing_support {

// Built with the sanitizers, whose run-time needs free descriptors of its own (a test that
// leaves none cannot run there).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// DOS over a temporary directory as drive C:, current in a directory below it.
pc::DosOptions DosOptionsOver(const TempDir& root, const std::string& current = {});

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The full path of a program found on PATH; empty when it is not installed.
std::string FindInPath(const std::string& name);

// Why a test that runs `tool` cannot run here: empty when the tool is on PATH.
std::string MissingTool(const std::string& tool);
// Whether the environment variable CI is set: CI installs every tool the tests run.
bool UnderCi();

// Runs a program with arguments in a working directory and collects its output. With a user,
// a run as root becomes that user first, so that file permissions hold for the program.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDirectory = {},
                         std::optional<uid_t> user = std::nullopt);

// Runs a program binary headless in a directory with a key script; `more` holds further
// options and then the program's own arguments.
ProcessResult RunHeadless(const std::string& binary, const std::string& keys,
                          const std::filesystem::path& directory,
                          const std::vector<std::string>& more = {},
                          std::optional<uid_t> user = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Traces: a line "FRAME EVENT [VALUES]" for each event.

struct TraceLine {
  uint64_t frame = 0;
  std::string event;   // "mode", "crtc", "exit"
  std::string values;  // "03", "0C 1F", "0"; empty for an event without values
  // The line without its frame number: "mode 03", "hook-install".
  std::string Text() const { return values.empty() ? event : event + " " + values; }
};

std::vector<TraceLine> ReadTrace(const std::filesystem::path& trace);

// Each line of a trace without its frame number, as "event values".
std::vector<std::string> TraceEvents(const std::filesystem::path& trace);

// ---------------------------------------------------------------------------------------------
// Text pages, as a page dump or the adapter's memory holds them: a character and an attribute
// a cell, 80 cells a row. Rows and columns count from 1.

// The characters of a row from one column to another, both included.
std::string PageText(std::string_view page, int row, int first = 1, int last = pc::kColumns);
// The attributes of a row from one column to another, both included.
std::string PageAttrs(std::string_view page, int row, int first = 1, int last = pc::kColumns);
uint8_t PageAttr(std::string_view page, int column, int row);

// ---------------------------------------------------------------------------------------------
// PNG files

// Width and height from a PNG's header chunk, which always comes first.
bool PngSize(const std::string& png, uint32_t& width, uint32_t& height);

// The decoded pixels as 8-bit RGB, row by row; empty when the file cannot be decoded.
std::vector<uint8_t> ReadPngRgb(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Archives the tests make themselves: with libarchive's writer, or with Debian's zip.

struct ArchiveMember {
  std::string name;   // the path as the header stores it, any bytes
  std::string bytes;  // a member's contents
  bool folder = false;
};

// Writes an archive in one of libarchive's write formats ("zip", "7zip", "ustar", "pax", "v7tar").
void WriteArchive(const std::filesystem::path& archive, const std::string& format,
                  const std::vector<ArchiveMember>& members);

// Packs files and folders of a directory with `zip -r` (more options before the names); the
// exit status of zip.
int ZipInto(const std::filesystem::path& archive, const std::filesystem::path& directory,
            const std::vector<std::string>& names, const std::vector<std::string>& options = {});

// A 128-byte SAUCE record with a title and an author, padded with blanks.
std::string SauceRecord(const std::string& title, const std::string& author,
                        const std::string& id = "SAUCE", const std::string& version = "00");

// A picture that never reaches row 255: "ESC [ A" over and over, `bytes` of it written out
// (no holes), so a viewer reads it to its end: several seconds of loading at 1.5 GiB, well
// beyond the front ends' grace period.
void WriteUnendingPicture(const std::filesystem::path& path, size_t bytes);
constexpr size_t kUnendingPictureBytes = size_t(1536) << 20;

// Whether process `pid` has `file` open: for a load, that it has begun and not yet ended.
bool HoldsOpen(pid_t pid, const std::filesystem::path& file);

// The bytes read by the process whose /proc/PID/io this is, with those of every child it has
// waited for: what tells a load cut short from one read to its end, however slowly it ran.
uint64_t BytesReadIn(const std::string& procIo);
uint64_t BytesReadByThisProcess();

// What SDL's disk driver has written to `file` so far, as 16-bit samples.
std::vector<int16_t> SamplesIn(const std::filesystem::path& file);
using SampleAt = std::vector<int16_t>::const_iterator;
// The first sample from `from` on louder than `level` (a tone, not the tail of a fade); the end
// if none.
SampleAt FindLoud(const std::vector<int16_t>& samples, SampleAt from, int level = 2000);
// The first run of `length` silent samples from `from` on; the end if none.
SampleAt FindSilence(const std::vector<int16_t>& samples, SampleAt from, size_t length);

// A paste into enlist's form: for each field two decoys of the field's full length (as far as
// line input takes), each erased with Backspace, then the answer at that length and Enter, so
// that any key lost or out of order shows in the file; over 2,000 keys in all.
struct FormPaste {
  struct Piece {
    std::string text;
    size_t backspaces = 0;  // after the text
    bool enter = false;     // after those
  };
  std::vector<Piece> pieces;
  std::vector<std::string> answers;  // as wug.app must hold them, one a field
  size_t Keys() const;
  std::string TerminalBytes() const;  // Backspace as DEL and Enter as CR, as a terminal sends
};
// Each field typed in full twice and erased, then answered in full; with more typed and erased
// as needed for at least `keys` keys in all.
FormPaste FormPasteOfFullAnswers(size_t keys = 0);
// Each answer on its own line of wug.app, after its field's prefix.
void ExpectAnswersInTheFile(const FormPaste& paste, const std::string& application);

}  // namespace testing_support

// First in a test or its SetUp(): a tool the test runs must be on PATH. Without it the test is
// skipped, but under CI, which installs every tool, it fails: a missing tool there is a broken
// setup, not a test to pass over.
#define REQUIRE_TOOL(tool)                                                                    \
  do {                                                                                        \
    if (const std::string missing = ::testing_support::MissingTool(tool); !missing.empty()) { \
      if (::testing_support::UnderCi()) FAIL() << missing << " (CI is set)";                  \
      GTEST_SKIP() << missing;                                                                \
    }                                                                                         \
  } while (false)
