/*
 * Builds the inputs tests feed to programs, runs those programs as child processes and turns what
 * they leave behind into values a test can compare. Output, traces, samples and process counters
 * come back through one whole-file reader, and the parsers work on the bytes it returns. Programs
 * started with a key script, and zip, go through the same fork-and-wait runner, so exit codes mean
 * the same for both. The helpers keep no state between calls beyond the files they write, and a
 * parser given an absent file mostly returns an empty result instead of throwing.
 */
#include "support/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "enlist/form.h"
#include "units/console.h"

namespace testing_support {

TempDir::TempDir() {
  // A name that is already a valid DOS name, so its DOS form never depends on what else the
  // temporary folder holds.
  std::string pattern = (std::filesystem::temp_directory_path() / "tsXXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so pattern holds the real path only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Each filesystem call below takes this error code, because an exception leaving a destructor
  // would end the test program.
  std::error_code ignored;
  // Make everything writable again so that removal also works for ordinary users.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows a symbolic link, which could alter a file outside this
    // directory.
    if (!it->is_symlink(ignored)) {
      // A folder is visited before its contents, so it becomes readable before the iterator steps
      // into it.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iterator yields only what lies below path_, so the directory itself needs its own call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

pc::DosOptions DosOptionsOver(const TempDir& root, const std::string& current) {
  return {root.Path().string(), (root.Path() / current).string()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Streams to the end instead of asking for the size first, so it also works on /proc files, which
// report a size of 0. A file that cannot be opened gives the same empty string as an empty one.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}
}  // namespace

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    // The last entry has no colon after it; npos is cut to the length, so from ends up past the
    // end and the loop stops. For "/a:/b" the entries end at 2 and 5, and from goes 0, 3, 6.
    const size_t colon = std::min(dirs.find(':', from), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(from, colon - from)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = colon + 1;
  }
  return {};
}

std::string MissingTool(const std::string& tool) {
  if (!FindInPath(tool).empty()) return {};
  return tool + " is not installed (scripts/setup-debian.sh installs the tools the tests run)";
}

// Only presence counts: CI set to an empty value is still CI.
bool UnderCi() {
  return std::getenv("CI") != nullptr;
}

// Output goes to temporary files, not pipes: the parent reads only after the child has ended, and
// a child filling a pipe nobody reads would block forever.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDirectory, std::optional<uid_t> user) {
  std::string outPath = (std::filesystem::temp_directory_path() / "tessera-out-XXXXXX").string();
  std::string errPath = (std::filesystem::temp_directory_path() / "tessera-err-XXXXXX").string();
  const int outFd = mkstemp(outPath.data());
  const int errFd = mkstemp(errPath.data());
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
    // The group has to change first, since a process that has given up root may no longer change
    // it. The user's number serves as the group's too.
    if (user && getuid() == 0 && (setgid(*user) != 0 || setuid(*user) != 0)) _exit(126);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // With empty standard input the program cannot wait for someone at the terminal.
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path, and a relative one is resolved after
    // the chdir above. It returns only on failure.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult result;
  // Death by a signal is reported the way a shell does: SIGKILL, 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child's descriptors share their file offset with these, so it stands at the end of the
  // output until moved back.
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  result.out = Drain(outFd);
  result.err = Drain(errFd);
  close(outFd);
  close(errFd);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

ProcessResult RunHeadless(const std::string& binary, const std::string& keys,
                          const std::filesystem::path& directory,
                          const std::vector<std::string>& more, std::optional<uid_t> user) {
  std::vector<std::string> argv = {binary, "--headless", "--keys", keys};
  argv.insert(argv.end(), more.begin(), more.end());
  return RunProcess(argv, directory, user);
}

std::vector<TraceLine> ReadTrace(const std::filesystem::path& trace) {
  std::vector<TraceLine> lines;
  std::istringstream in(ReadFile(trace));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    TraceLine line;
    fields >> line.frame >> line.event;
    // Takes the rest of the line, blanks included: "12 crtc 0C 1F" gives frame 12, event "crtc"
    // and values "0C 1F". With nothing left the read fails and values stays empty.
    std::getline(fields >> std::ws, line.values);
    lines.push_back(line);
  }
  return lines;
}

// A line without a blank is kept whole, because npos + 1 wraps to 0.
std::vector<std::string> TraceEvents(const std::filesystem::path& trace) {
  std::vector<std::string> events;
  std::istringstream in(ReadFile(trace));
  std::string line;
  while (std::getline(in, line)) events.push_back(line.substr(line.find(' ') + 1));
  return events;
}

namespace {
// Offset of a cell's character byte; its attribute is the byte after. Column 3 of row 2 lies at
// kBytesPerRow + 4.
size_t CellOffset(int column, int row) {
  return size_t((row - 1) * pc::kBytesPerRow + (column - 1) * 2);
}
}  // namespace

// at() throws when the page is shorter than the cells asked for, so a truncated dump cannot pass
// as text.
std::string PageText(std::string_view page, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += page.at(CellOffset(column, row));
  return text;
}

std::string PageAttrs(std::string_view page, int row, int first, int last) {
  std::string attrs;
  for (int column = first; column <= last; ++column) attrs += page.at(CellOffset(column, row) + 1);
  return attrs;
}

uint8_t PageAttr(std::string_view page, int column, int row) {
  return uint8_t(page.at(CellOffset(column, row) + 1));
}

// With the default id and version the title starts at byte 7, the author at 42 and the zero fill
// at 62. A title over 35 or an author over 20 characters makes the padding count wrap, and
// std::string throws.
std::string SauceRecord(const std::string& title, const std::string& author, const std::string& id,
                        const std::string& version) {
  std::string record = id + version;
  record += title + std::string(35 - title.size(), ' ');
  record += author + std::string(20 - author.size(), ' ');
  record.resize(128, '\0');
  return record;
}

// The block holds whole 3-byte sequences, 1,048,578 bytes in all, so repeating it never splits
// one; only the last write is cut, to reach exactly `bytes`.
void WriteUnendingPicture(const std::filesystem::path& path, size_t bytes) {
  std::string block;
  while (block.size() < (size_t(1) << 20)) block += "\x1b[A";
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < bytes; written += block.size()) {
    out.write(block.data(), std::streamsize(std::min(block.size(), bytes - written)));
  }
}

bool HoldsOpen(pid_t pid, const std::filesystem::path& file) {
  std::error_code error;
  // The links under /proc/PID/fd name resolved absolute paths, so the wanted path must be resolved
  // as well before comparing.
  const std::filesystem::path wanted = std::filesystem::canonical(file, error);
  if (error) return false;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // If the process has gone, the iterator starts at its end and the answer is false.
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == wanted) return true;
  }
  return false;
}

uint64_t BytesReadIn(const std::string& procIo) {
  const size_t at = procIo.find("rchar: ");
  // The 7 skips "rchar: " itself, and parsing stops at the line end; without that entry the count
  // is 0.
  return at == std::string::npos ? 0 : std::strtoull(procIo.c_str() + at + 7, nullptr, 10);
}

uint64_t BytesReadByThisProcess() {
  return BytesReadIn(ReadFile("/proc/self/io"));
}

std::vector<int16_t> SamplesIn(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  // The file may still be growing, so an odd last byte is left out: 5 bytes give 2 samples.
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

SampleAt FindLoud(const std::vector<int16_t>& samples, SampleAt from, int level) {
  return std::find_if(from, samples.end(), [&](int16_t s) { return std::abs(int(s)) > level; });
}

SampleAt FindSilence(const std::vector<int16_t>& samples, SampleAt from, size_t length) {
  size_t silence = 0;
  for (auto it = from; it != samples.end(); ++it) {
    silence = *it == 0 ? silence + 1 : 0;
    // it is on the last sample of the run, so this steps back to its first: for 5 0 0 0 and length
    // 3 the match comes at index 3 and index 1 is returned.
    if (silence == length) return it + 1 - std::ptrdiff_t(length);
  }
  return samples.end();
}

bool PngSize(const std::string& png, uint32_t& width, uint32_t& height) {
  // 24 bytes cover the signature (8), the chunk's length and type (4 each), and width and height
  // (4 each). On failure the outputs stay untouched.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return false;
  }
  // PNG stores numbers high byte first: 00 00 02 80 is 640. Going through uint8_t keeps bytes from
  // 80h up from being sign-extended.
  auto word = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  width = word(16);
  height = word(20);
  return true;
}

std::vector<uint8_t> ReadPngRgb(const std::string& path) {
  std::vector<uint8_t> rgb;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  // Must come after the begin call, which fills in the file's own format, and before the size,
  // which is computed from it.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}

void WriteArchive(const std::filesystem::path& archive, const std::string& format,
                  const std::vector<ArchiveMember>& members) {
  struct archive* writer = archive_write_new();
  if (archive_write_set_format_by_name(writer, format.c_str()) != ARCHIVE_OK ||
      archive_write_open_filename(writer, archive.c_str()) != ARCHIVE_OK) {
    archive_write_free(writer);
    throw std::runtime_error("cannot write " + archive.string());
  }
  for (const ArchiveMember& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, member.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, member.folder ? 0755 : 0644);
    archive_entry_set_size(entry, la_int64_t(member.bytes.size()));
    // A constant time keeps the archive independent of when the test runs.
    archive_entry_set_mtime(entry, 1'000'000'000, 0);
    archive_write_header(writer, entry);
    if (!member.bytes.empty()) archive_write_data(writer, member.bytes.data(), member.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

// zip runs inside `directory`, so the names are stored relative to it, and a relative archive path
// would land there too.
int ZipInto(const std::filesystem::path& archive, const std::filesystem::path& directory,
            const std::vector<std::string>& names, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-X", "-r"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(archive.string());
  argv.insert(argv.end(), names.begin(), names.end());
  return RunProcess(argv, directory).exitCode;
}

size_t FormPaste::Keys() const {
  size_t keys = 0;
  for (const Piece& piece : pieces) keys += piece.text.size() + piece.backspaces + piece.enter;
  return keys;
}

// Sends one byte for each key, so the length equals Keys().
std::string FormPaste::TerminalBytes() const {
  std::string bytes;
  for (const Piece& piece : pieces) {
    bytes += piece.text + std::string(piece.backspaces, '\x7f') + (piece.enter ? "\r" : "");
  }
  return bytes;
}

namespace {

FormPaste FormPasteWithDecoys(int decoys) {
  FormPaste paste;
  for (size_t i = 0; i < enlist::FormFields.size(); ++i) {
    const size_t length =
        std::min<size_t>(enlist::FormFields[i].MaxLength, units::Console::kReadLineMax);
    const auto text = [&](char first) {
      std::string s;
      // Cycles through ten characters, shifted by the field's index, so a lost or swapped key
      // changes the text: field 2's answer begins "cdefghijab". Decoys use k to t, so their
      // leftovers stand out from an answer.
      for (size_t at = 0; at < length; ++at) s += char(first + (at + i) % 10);
      return s;
    };
    for (int decoy = 0; decoy < decoys; ++decoy) paste.pieces.push_back({text('k'), length, false});
    paste.answers.push_back(text(i == 5 ? '0' : 'a'));  // the rating takes digits
    paste.pieces.push_back({paste.answers.back(), 0, true});
  }
  return paste;
}

}  // namespace

FormPaste FormPasteOfFullAnswers(size_t keys) {
  // Each round rebuilds the paste with one more decoy a field until it is long enough; keys of 0
  // is met at once with two.
  for (int decoys = 2;; ++decoys) {
    FormPaste paste = FormPasteWithDecoys(decoys);
    if (paste.Keys() >= keys) return paste;
  }
}

void ExpectAnswersInTheFile(const FormPaste& paste, const std::string& application) {
  for (size_t i = 0; i < paste.answers.size(); ++i) {
    const std::string line = std::string(enlist::FormFields[i].FilePrefix) + paste.answers[i];
    // The line ends on both sides make the whole line match, so an answer with extra characters
    // after it does not count.
    EXPECT_NE(application.find("\r\n" + line + "\r\n"), std::string::npos) << "field " << i << "\n"
                                                                           << application;
  }
}

}  // namespace testing_support
