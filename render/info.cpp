// Decisions:
// - The record's text fields are code page 437: they are shown as UTF-8, each byte as its
//   glyph, and in the text form passed through Shown() like every name.
// - The JSON form gives every field, raw numbers beside what they mean, so that a script need
//   not know the record's layout; a file without a record is {"file": ..., "sauce": null}.
#include "render/info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/cp437.h"
#include "render/file_bytes.h"
#include "render/formats/art_format.h"
#include "render/formats/sauce.h"
#include "render/shown_name.h"

namespace host {
namespace {

using formats::Sauce;

// The type number is the index into the table, so the order of the names matters. The nine entries
// cover 0 to 8; a 9 or more is "unknown", which keeps a damaged record from reading past the end.
const char* DataTypeName(uint8_t type) {
  static constexpr const char* kNames[] = {"none",   "character", "bitmap",
                                           "vector", "audio",     "binary text",
                                           "xbin",   "archive",   "executable"};
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

// File types are named for character data alone, as the same number means something else under
// another data type. An empty result says there is no name to give, which PrintText tests for;
// "unknown" is a character type of 9 or more.
const char* FileTypeName(const Sauce& sauce) {
  if (sauce.dataType != formats::sauce::kCharacter) return "";
  static constexpr const char* kNames[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                           "Avatar", "HTML", "source",     "TundraDraw"};
  return sauce.fileType < std::size(kNames) ? kNames[sauce.fileType] : "unknown";
}

// Takes the result of Sauce::AspectRatio(). Both callers leave out a 0 themselves, so the empty
// string is not printed.
const char* AspectName(int ratio) {
  return ratio == 1 ? "legacy" : ratio == 2 ? "square" : "";
}

// Readies a record field for output. ReadSauce cuts zero bytes from the end of a field only, so
// those in the middle arrive here; left in, one would end the string early wherever it is printed
// through c_str().
std::string Text(const std::string& cp437) {
  std::string text = cp437::ToUtf8(cp437);
  // A zero byte inside a field is a blank, as the adapter shows it.
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

std::string Json(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The cast matters where char is signed: without it the bytes of a multi-byte UTF-8
      // character would be negative, fall below 20h and be escaped one by one.
      out += c;
    } else if (uint8_t(c) < 0x20 || c == 0x7F) {
      // Six characters and the closing zero need 7 bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The record as a JSON object on one line. Names that are no UTF-8 are shown escaped.
std::string JsonOf(const std::string& file, const Sauce& sauce, formats::ArtFormat format) {
  std::string out = "{\"file\": " + Json(Shown(file));
  // Here "format" follows "sauce", while with a record it comes first; scripts should go by key,
  // not by position. The format is given even without a record, because ChooseFormat also has the
  // name and first bytes to go by.
  if (!sauce.present) return out + ", \"sauce\": null, \"format\": \"" + FormatName(format) + "\"}";
  const auto number = [](unsigned long long value) { return std::to_string(value); };
  const auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
  out += ", \"format\": \"" + std::string(FormatName(format)) + "\"";
  out += ", \"sauce\": {\"version\": " + Json(Text(sauce.version));
  out += ", \"title\": " + Json(Text(sauce.title));
  out += ", \"author\": " + Json(Text(sauce.author));
  out += ", \"group\": " + Json(Text(sauce.group));
  out += ", \"date\": " + Json(Text(sauce.date));
  out += ", \"fileSize\": " + number(sauce.fileSize);
  out += ", \"dataType\": " + number(sauce.dataType);
  out += ", \"dataTypeName\": " + Json(DataTypeName(sauce.dataType));
  out += ", \"fileType\": " + number(sauce.fileType);
  out += ", \"fileTypeName\": " + Json(FileTypeName(sauce));
  out += ", \"tinfo\": [" + number(sauce.info[0]) + ", " + number(sauce.info[1]) + ", " +
         number(sauce.info[2]) + ", " + number(sauce.info[3]) + "]";
  // The raw flags byte is given whatever the data type, but the three values after it only apply
  // to character and binary text. For flags 13 on character art they are true, 9 and "legacy"; on
  // an xbin record false, null and null.
  out += ", \"flags\": " + number(sauce.flags);
  out += ", \"iceColours\": " + boolean(sauce.Ice());
  out += ", \"letterSpacing\": " + (sauce.Dots() != 0 ? number(unsigned(sauce.Dots())) : "null");
  out += ", \"aspectRatio\": " +
         (sauce.AspectRatio() != 0 ? Json(AspectName(sauce.AspectRatio())) : "null");
  out += ", \"font\": " + Json(Text(sauce.fontName));
  out += ", \"comments\": [";
  for (std::size_t i = 0; i < sauce.comments.size(); ++i) {
    out += (i == 0 ? "" : ", ") + Json(Text(sauce.comments[i]));
  }
  // Closes the comments array, the sauce object and the outer object.
  return out + "]}}";
}

// Prints the record for a reader, one labelled line a field. Values from the file go through
// Text() first and Shown() after, so the conversion from code page 437 comes before the step that
// makes them fit to print.
void PrintText(const std::string& file, const Sauce& sauce, formats::ArtFormat format) {
  const std::string shown = Shown(file);
  if (!sauce.present) {
    std::printf("%s: no SAUCE record (drawn as %s)\n", shown.c_str(), FormatName(format));
    return;
  }
  // A field the record leaves blank gets no line at all. Values built here, such as the size, are
  // never empty and so are always printed.
  const auto line = [](const char* label, const std::string& value) {
    if (!value.empty()) std::printf("  %-10s %s\n", label, Shown(value).c_str());
  };
  std::printf("%s:\n", shown.c_str());
  line("Title:", Text(sauce.title));
  line("Author:", Text(sauce.author));
  line("Group:", Text(sauce.group));
  line("Date:", Text(sauce.date));
  std::string type = DataTypeName(sauce.dataType);
  // An ANSi piece reads "character, ANSi (data type 1, file type 1)"; a binary text one has no
  // second name, so the comma is left out too.
  if (*FileTypeName(sauce) != '\0') type += std::string(", ") + FileTypeName(sauce);
  line("Type:", type + " (data type " + std::to_string(sauce.dataType) + ", file type " +
                    std::to_string(sauce.fileType) + "); drawn as " + FormatName(format));
  line("Size:", std::to_string(sauce.fileSize) + " bytes");
  line("Info:", std::to_string(sauce.info[0]) + " " + std::to_string(sauce.info[1]) + " " +
                    std::to_string(sauce.info[2]) + " " + std::to_string(sauce.info[3]));
  std::string flags = sauce.Ice() ? "iCE colours" : "blink";
  if (sauce.Dots() != 0) flags += ", " + std::to_string(sauce.Dots()) + "-dot letters";
  if (sauce.AspectRatio() != 0)
    flags += std::string(", ") + AspectName(sauce.AspectRatio()) + " aspect";
  line("Flags:", flags + " (" + std::to_string(sauce.flags) + ")");
  line("Font:", Text(sauce.fontName));
  if (!sauce.comments.empty()) std::printf("  Comments:\n");
  // Printed without line(), so that blank comment lines stay and the block keeps its layout.
  for (const std::string& comment : sauce.comments) {
    std::printf("    %s\n", Shown(Text(comment)).c_str());
  }
}

// The record of a host file, or false with the reason.
bool SauceOf(const std::string& file, Sauce& sauce, formats::ArtFormat& format,
             std::string& error) {
  std::unique_ptr<pc::ByteSource> bytes;
  if (!OpenHostFile(file, bytes, error)) return false;
  std::vector<uint8_t> tail;
  std::vector<uint8_t> head;
  int readError = 0;
  // The tail is for the record, the first 16 bytes for ChooseFormat. Either read failing fails the
  // file, as a record missed through a read error would otherwise be reported as absent.
  if (!ReadSauceTail(*bytes, tail, readError) || !ReadAt(*bytes, 0, 16, head, readError)) {
    error = std::strerror(readError);
    return false;
  }
  sauce = formats::ReadSauce(bytes->Size(), tail);
  format = formats::ChooseFormat(sauce, file, head);
  return true;
}

}  // namespace

// Goes through the files in the order given. A failed file sets the status to 1 and the rest are
// still shown, so one bad name does not hide the others. Errors go to stderr, which leaves stdout
// with nothing but JSON objects under --json.
int PrintInfo(const std::string& programName, const std::vector<std::string>& files, bool json) {
  int status = 0;
  for (const std::string& file : files) {
    Sauce sauce;
    formats::ArtFormat format = formats::ArtFormat::kAnsi;
    std::string error;
    if (!SauceOf(file, sauce, format, error)) {
      std::fprintf(stderr, "%s: %s: %s\n", Shown(programName).c_str(), Shown(file).c_str(),
                   error.c_str());
      status = 1;
      continue;
    }
    if (json) {
      std::printf("%s\n", JsonOf(file, sauce, format).c_str());
    } else {
      PrintText(file, sauce, format);
    }
  }
  return status;
}

}  // namespace host
