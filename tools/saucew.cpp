// saucew: appends a SAUCE record to an ANSI art file.
//
//   saucew [--title T] [--author A] [--group G] [--date CCYYMMDD] [--lines N]
//          [--width N] [--tflags N] [--font NAME] IN OUT
//
// The output is the art, one end-of-file byte 1Ah and the 128-byte record, with data type 1
// (character) and file type 1 (ANSi). A record already at the end of IN (with the 1Ah in front
// of it) is replaced rather than stacked, so the tool can be run again over its own output.
// Without --lines the number of lines is counted from the art's line ends.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/control_chars.h"

namespace {

constexpr std::size_t SauceRecordBytes = 128;
constexpr std::size_t CommentLineBytes = 64;
constexpr std::size_t CommentHeaderBytes = 5;  // "COMNT"
constexpr std::uint8_t DataTypeCharacter = 1;
constexpr std::uint8_t FileTypeAnsi = 1;

// Field offsets and widths within the record, as the SAUCE layout fixes them.
constexpr std::size_t OffsetId = 0;
constexpr std::size_t OffsetVersion = 5;
// Each offset from here is the one before plus that field's width: the title at 7 is 35 bytes
// wide, so the author starts at 42, and 42 + 20 puts the group at 62.
constexpr std::size_t OffsetTitle = 7;
constexpr std::size_t TitleBytes = 35;
constexpr std::size_t OffsetAuthor = 42;
constexpr std::size_t AuthorBytes = 20;
constexpr std::size_t OffsetGroup = 62;
constexpr std::size_t GroupBytes = 20;
constexpr std::size_t OffsetDate = 82;
constexpr std::size_t DateBytes = 8;
constexpr std::size_t OffsetFileSize = 90;
constexpr std::size_t OffsetDataType = 94;
constexpr std::size_t OffsetFileType = 95;
constexpr std::size_t OffsetTInfo1 = 96;
constexpr std::size_t OffsetTInfo2 = 98;
constexpr std::size_t OffsetTInfo3 = 100;
constexpr std::size_t OffsetTInfo4 = 102;
constexpr std::size_t OffsetComments = 104;
constexpr std::size_t OffsetTFlags = 105;
constexpr std::size_t OffsetTInfoS = 106;
constexpr std::size_t TInfoSBytes = 22;

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, SauceRecordBytes>;

// After ParseOptions succeeds, text and numbers fit their record fields. Lines stays empty unless
// --lines was given, so main can tell a given 0 from a count it has to make.
struct Options {
  std::string Title;
  std::string Author;
  std::string Group;
  std::string Date;
  std::string Font;
  std::optional<unsigned> Lines;
  unsigned Width = 80;
  unsigned TFlags = 0;
  std::string InPath;
  std::string OutPath;
};

void PrintUsage(std::ostream& out) {
  out << "usage: saucew [--title T] [--author A] [--group G] [--date CCYYMMDD]\n"
         "              [--lines N] [--width N] [--tflags N] [--font NAME] IN OUT\n"
         "Writes IN to OUT followed by an end-of-file byte and a SAUCE record\n"
         "(character data, ANSi). Title, author and group are padded with spaces.\n";
}

// Returns false so that a bool function can report and leave in one statement.
bool Fail(const std::string& message) {
  std::cerr << "saucew: " << message << "\n";
  return false;
}

// Takes one to five decimal digits, with no sign or space. Five digits reach at most 99999, so
// result cannot overflow before the comparison with maximum. value is written only on success, so
// a caller's default survives a rejected text.
bool ParseNumber(std::string_view text, unsigned maximum, unsigned& value) {
  if (text.empty() || text.size() > 5) return false;
  unsigned result = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    result = result * 10 + static_cast<unsigned>(ch - '0');
  }
  if (result > maximum) return false;
  value = result;
  return true;
}

// The size test has to come first, since the code below indexes up to date[7]. For 20240315 the
// month is 0 * 10 + 3 = 3 and the day 1 * 10 + 5 = 15.
bool ValidDate(std::string_view date) {
  if (date.size() != DateBytes) return false;
  for (char ch : date) {
    if (ch < '0' || ch > '9') return false;
  }
  const int month = (date[4] - '0') * 10 + (date[5] - '0');
  const int day = (date[6] - '0') * 10 + (date[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string Today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%Y%m%d", &local);
  return text.data();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Stepping i here keeps the loop from reading the value as an argument of its own, so a value
    // may start with a dash.
    const auto takeValue = [&](std::string& target) {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
      target = argv[++i];
      return true;
    };
    std::string number;
    if (arg == "--title") {
      if (!takeValue(options.Title)) return false;
    } else if (arg == "--author") {
      if (!takeValue(options.Author)) return false;
    } else if (arg == "--group") {
      if (!takeValue(options.Group)) return false;
    } else if (arg == "--date") {
      if (!takeValue(options.Date)) return false;
    } else if (arg == "--font") {
      if (!takeValue(options.Font)) return false;
    } else if (arg == "--lines") {
      unsigned lines = 0;
      if (!takeValue(number)) return false;
      if (!ParseNumber(number, 0xFFFF, lines)) return Fail("--lines takes 0 to 65535");
      options.Lines = lines;
    } else if (arg == "--width") {
      if (!takeValue(number)) return false;
      if (!ParseNumber(number, 0xFFFF, options.Width)) return Fail("--width takes 0 to 65535");
    } else if (arg == "--tflags") {
      if (!takeValue(number)) return false;
      if (!ParseNumber(number, 0xFF, options.TFlags)) return Fail("--tflags takes 0 to 255");
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      std::exit(0);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) {
    PrintUsage(std::cerr);
    return false;
  }
  options.InPath = positional[0];
  options.OutPath = positional[1];
  // A date that is empty or left out becomes today's local date.
  if (options.Date.empty()) options.Date = Today();
  if (!ValidDate(options.Date)) return Fail("--date must be CCYYMMDD");
  // PutText cuts what does not fit, so long text is refused here instead of being shortened
  // without notice. Sizes are in bytes.
  if (options.Title.size() > TitleBytes) return Fail("title is longer than 35 characters");
  if (options.Author.size() > AuthorBytes) return Fail("author is longer than 20 characters");
  if (options.Group.size() > GroupBytes) return Fail("group is longer than 20 characters");
  if (options.Font.size() > TInfoSBytes) return Fail("font name is longer than 22 characters");
  return true;
}

bool ReadWholeFile(const std::string& path, Bytes& bytes) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Fail("cannot open " + path);
  std::array<std::uint8_t, 4096> block{};
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // fread gives 0 both at the end and on an error, so the stream has to be asked which it was,
  // before fclose.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return Fail("cannot read " + path);
  return true;
}

// Drops a SAUCE record (and the comment block and 1Ah in front of it) that the art already has.
void StripOldRecord(Bytes& art) {
  if (art.size() < SauceRecordBytes) return;
  const std::size_t start = art.size() - SauceRecordBytes;
  if (std::string_view(reinterpret_cast<const char*>(&art[start]), 5) != "SAUCE") return;
  const std::size_t comments = art[start + OffsetComments];
  std::size_t cut = start;
  const std::size_t block = CommentHeaderBytes + comments * CommentLineBytes;
  if (comments > 0 && cut >= block &&
      std::string_view(reinterpret_cast<const char*>(&art[cut - block]), 5) == "COMNT") {
    cut -= block;
  }
  if (cut > 0 && art[cut - 1] == control::kEndOfFile) --cut;
  art.resize(cut);
}

// Lines as a viewer shows them: every LF ends one, and a last line without a line end counts.
unsigned CountLines(const Bytes& art) {
  unsigned lines = 0;
  bool openLine = false;
  for (std::uint8_t byte : art) {
    if (byte == control::kEndOfFile) break;
    if (byte == '\n') {
      ++lines;
      openLine = false;
    } else if (byte != '\r') {
      openLine = true;
    }
  }
  return openLine ? lines + 1 : lines;
}

// Fills all width bytes, text first and then pad. The caller must keep offset + width within the
// record.
void PutText(Record& record, std::size_t offset, std::size_t width, std::string_view text,
             std::uint8_t pad) {
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
  }
}

// Lowest byte first: 1000 is 03E8h, so a two-byte field gets E8 03. Higher bytes that do not fit
// are dropped, which is why the ranges are checked beforehand.
void PutLittleEndian(Record& record, std::size_t offset, std::size_t bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < bytes; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// artBytes is the length of the art alone, without the 1Ah that WriteArt puts after it.
Record BuildRecord(const Options& options, std::uint32_t artBytes, unsigned lines) {
  Record record{};
  PutText(record, OffsetId, 5, "SAUCE", ' ');
  PutText(record, OffsetVersion, 2, "00", ' ');
  PutText(record, OffsetTitle, TitleBytes, options.Title, ' ');
  PutText(record, OffsetAuthor, AuthorBytes, options.Author, ' ');
  PutText(record, OffsetGroup, GroupBytes, options.Group, ' ');
  PutText(record, OffsetDate, DateBytes, options.Date, ' ');
  PutLittleEndian(record, OffsetFileSize, 4, artBytes);
  record[OffsetDataType] = DataTypeCharacter;
  record[OffsetFileType] = FileTypeAnsi;
  PutLittleEndian(record, OffsetTInfo1, 2, options.Width);
  PutLittleEndian(record, OffsetTInfo2, 2, lines);
  PutLittleEndian(record, OffsetTInfo3, 2, 0);
  PutLittleEndian(record, OffsetTInfo4, 2, 0);
  record[OffsetComments] = 0;
  record[OffsetTFlags] = static_cast<std::uint8_t>(options.TFlags);
  PutText(record, OffsetTInfoS, TInfoSBytes, options.Font, 0);  // the font name is zero-padded
  return record;
}

bool WriteArt(const std::string& path, const Bytes& art, const Record& record) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Fail("cannot create " + path);
  out.write(reinterpret_cast<const char*>(art.data()), static_cast<std::streamsize>(art.size()));
  out.put(static_cast<char>(control::kEndOfFile));
  out.write(reinterpret_cast<const char*>(record.data()),
            static_cast<std::streamsize>(record.size()));
  out.close();
  if (!out) return Fail("cannot write " + path);
  return true;
}

}  // namespace

// Exit codes are 0 for success and --help, 2 for a bad command line, and 1 for a file or limit
// problem.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  Bytes art;
  if (!ReadWholeFile(options.InPath, art)) return 1;
  // Has to come before the size check and the line count, so that both describe the art without
  // its old record.
  StripOldRecord(art);
  if (static_cast<std::uint64_t>(art.size()) > 0xFFFFFFFFu) {
    Fail("file is too large for a SAUCE record");
    return 1;
  }
  const unsigned lines = options.Lines ? *options.Lines : CountLines(art);
  // --lines is already held to 65535, so only a counted total can end here; the record has two
  // bytes for it.
  if (lines > 0xFFFF) {
    Fail("more than 65535 lines; give --lines");
    return 1;
  }
  const Record record = BuildRecord(options, static_cast<std::uint32_t>(art.size()), lines);
  return WriteArt(options.OutPath, art, record) ? 0 : 1;
}
