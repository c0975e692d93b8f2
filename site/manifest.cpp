// The manifest: a line of tab-separated fields a piece, in key order so that the same site
// gives the same file. Tabs, line ends and backslashes inside fields are escaped.
#include <charconv>
#include <cstdio>

#include "site/catalogue.h"

namespace site {
namespace {

// The first line is this text followed by the escaped settings. ReadManifest compares that line
// whole, so any change here makes it ignore manifests written earlier.
constexpr std::string_view kHeader = "tessera-site\t1\t";
// Must agree with the array in WriteManifest and the indices in ParseRecord, where f[0] is the
// key. ReadManifest skips a line with any other count.
constexpr std::size_t kFields = 22;

// The result holds no raw tab or line end, so the reader can split on those characters before it
// unescapes. The backslash has to be escaped as well, or a field that really contains a backslash
// and a t would come back as a tab.
std::string Escaped(std::string_view field) {
  std::string out;
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Undoes Escaped. A lone backslash at the end is kept, and one before an unknown letter is dropped
// while the letter stays.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    // Stepping over the escaped character keeps it from being read again: two backslashes and a t
    // give one backslash and a t, not a tab.
    const char next = field[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Succeeds only when the whole text is a number that fits the type, so an empty field, "12x" or an
// overflowing value fails.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value, int base = 10) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Comment lines each with its line end, so that a blank line is kept as one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The inverse of Joined: "a", a blank line and "b" come back as three lines, and empty text gives
// none. Text after the last line end is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A record from its fields, or false for a line this version did not write.
bool ParseRecord(const std::vector<std::string>& f, PieceRecord& record) {
  // Reads up to f[21] unchecked, so the caller must have compared the field count with kFields
  // first.
  SauceText& sauce = record.sauce;
  record.source = f[1];
  record.error = f[5];
  sauce.present = f[10] == "1";
  sauce.title = f[11];
  sauce.author = f[12];
  sauce.group = f[13];
  sauce.date = f[14];
  sauce.format = f[15];
  sauce.ice = f[16] == "1";
  sauce.font = f[20];
  sauce.comments = Lines(f[21]);
  // The text fields are already stored when a number fails here, so on false the record is half
  // filled and must be thrown away. The hash is read in base 16 to match how it is written.
  return ParseNumber(f[2], record.size) && ParseNumber(f[3], record.modifiedNs) &&
         ParseNumber(f[4], record.hash, 16) && ParseNumber(f[6], record.pictureWidth) &&
         ParseNumber(f[7], record.pictureHeight) && ParseNumber(f[8], record.thumbWidth) &&
         ParseNumber(f[9], record.thumbHeight) && ParseNumber(f[17], sauce.dots) &&
         ParseNumber(f[18], sauce.width) && ParseNumber(f[19], sauce.height);
}

}  // namespace

std::string WriteManifest(const Manifest& manifest, const std::string& settings) {
  std::string text = std::string(kHeader) + Escaped(settings) + "\n";
  for (const auto& [key, r] : manifest) {
    // Sixteen hex digits and the closing null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(r.hash));
    const SauceText& s = r.sauce;
    const std::string fields[kFields] = {key,
                                         r.source,
                                         std::to_string(r.size),
                                         std::to_string(r.modifiedNs),
                                         hash,
                                         r.error,
                                         std::to_string(r.pictureWidth),
                                         std::to_string(r.pictureHeight),
                                         std::to_string(r.thumbWidth),
                                         std::to_string(r.thumbHeight),
                                         s.present ? "1" : "0",
                                         s.title,
                                         s.author,
                                         s.group,
                                         s.date,
                                         s.format,
                                         s.ice ? "1" : "0",
                                         std::to_string(s.dots),
                                         std::to_string(s.width),
                                         std::to_string(s.height),
                                         s.font,
                                         Joined(s.comments)};
    for (std::size_t i = 0; i < kFields; ++i) text += (i > 0 ? "\t" : "") + Escaped(fields[i]);
    text += "\n";
  }
  return text;
}

// Adds to `manifest` without clearing it, and leaves it as it was when the first line does not
// match.
void ReadManifest(const std::string& text, const std::string& settings, Manifest& manifest) {
  std::size_t start = 0;
  std::size_t end = text.find('\n');
  if (end == std::string::npos || text.substr(0, end) != std::string(kHeader) + Escaped(settings)) {
    return;
  }
  // Only lines closed by a line end are read, so a last line cut short is ignored rather than
  // taken as a record.
  for (start = end + 1; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(text.data() + start, end - start);
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1) {
      fields.push_back(Unescaped(line.substr(from, tab - from)));
    }
    // The last field has no tab after it. A blank line also ends up here, as a single empty field,
    // and fails the count below.
    fields.push_back(Unescaped(line.substr(from)));
    PieceRecord record;
    if (fields.size() == kFields && ParseRecord(fields, record)) {
      // A later line with the same key replaces the earlier one.
      manifest[fields[0]] = std::move(record);
    }
  }
}

}  // namespace site
