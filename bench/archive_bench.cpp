// Archives as DOS directories against the same files unpacked. The browser's work on a
// directory: list it with a fresh DOS (nothing cached), then open every file once for its SAUCE
// probe (size, seek to the last 128 bytes, read them, close). Goal: the pack at most twice the
// unpacked directory, for 500 pieces of ANSI art.
//
// And the memory of browsing a 100 MB pack (99 members of 1 MiB and one of 4 MiB, stored as
// they are): a listing and every member probed, then the largest one read through. Goal: at most
// the largest member plus a few MB. A member open is held in a memory file, which counts as shared
// memory rather than in the process's resident set: the counters give the resident set's growth and
// the largest memory file apart.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "pc/dos/dos.h"
#include "pc/runtime/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPieces = 500;
constexpr int kSauceBytes = 128;

// A piece of ANSI art of a few kilobytes: colour runs and shading, with a SAUCE record.
std::string Piece(int number, std::mt19937& random) {
  static const char* kShades[] = {"\xb0", "\xb1", "\xb2", "\xdb", " "};
  std::string text;
  const int rows = 20 + int(random() % 60);
  for (int row = 0; row < rows; ++row) {
    for (int run = 0; run < 12; ++run) {
      text += "\x1b[" + std::to_string(30 + random() % 8) + "m";
      text += std::string(1 + random() % 6, kShades[random() % 5][0]);
    }
    text += "\r\n";
  }
  std::string sauce = "SAUCE00piece " + std::to_string(number);
  sauce.resize(kSauceBytes, ' ');
  return text + "\x1a" + sauce;
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  close(fd);
}

// Writes members to a zip with libarchive's writer: deflated, or stored as they are.
class ZipWriter {
 public:
  ZipWriter(const fs::path& path, bool store) : writer_(archive_write_new()) {
    archive_write_set_format_zip(writer_);
    if (store) archive_write_set_options(writer_, "zip:compression=store");
    if (archive_write_open_filename(writer_, path.c_str()) != ARCHIVE_OK) std::abort();
  }
  ~ZipWriter() {
    archive_write_close(writer_);
    archive_write_free(writer_);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A member given in pieces by `next`, `size` bytes in all.
  template <typename Next>
  void Add(const std::string& name, size_t size, Next next) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, la_int64_t(size));
    archive_write_header(writer_, entry);
    for (size_t done = 0; done < size;) {
      const std::string chunk = next(size - done);
      archive_write_data(writer_, chunk.data(), chunk.size());
      done += chunk.size();
    }
    archive_entry_free(entry);
  }

 private:
  struct archive* writer_;
};

// 500 pieces in UNPACKED\ and the same in PACK.ZIP, made once for all benchmarks.
class Pieces : public bench_support::BenchDir {
 public:
  Pieces() : BenchDir("archive-bench") {
    fs::create_directory(Path() / "UNPACKED");
    std::mt19937 random(15);
    ZipWriter zip(Path() / "PACK.ZIP", false);
    std::vector<std::pair<std::string, std::string>> pieces;
    for (int i = 0; i < kPieces; ++i) {
      const std::string name = "P" + std::to_string(1000 + i) + ".ANS";
      const std::string piece = Piece(i, random);
      WriteHostFile(Path() / "UNPACKED" / name, piece);
      zip.Add(name, piece.size(), [&](size_t) { return piece; });
      pieces.emplace_back(name, piece);
    }
    // The same pieces in no order, as `zip -r` packs a directory in the order it lists.
    std::shuffle(pieces.begin(), pieces.end(), random);
    ZipWriter shuffled(Path() / "SHUFFLED.ZIP", false);
    for (const auto& [name, piece] : pieces) {
      shuffled.Add(name, piece.size(), [&](size_t) { return piece; });
    }
  }
  // Directories that changed a moment ago are listed afresh at every look (their time stamps
  // could still change unseen); these are left alone from here on, as a collection is.
  void Settle() const {
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (Path() / "UNPACKED").c_str(), longAgo, 0);
    utimensat(AT_FDCWD, Path().c_str(), longAgo, 0);
  }
};

const Pieces& SharedPieces() {
  static const Pieces pieces;
  pieces.Settle();
  return pieces;
}

// Lists a directory and probes every file as the browser does; the files probed.
int ListAndProbe(pc::Dos& dos, const std::string& directory) {
  std::vector<std::string> names;
  pc::SearchRec rec;
  for (int status = dos.FindFirst(directory + "\\*.*", pc::kAttrReadOnly, rec);
       status == pc::kDosOk; status = dos.FindNext(rec)) {
    names.push_back(rec.name);
  }
  int probed = 0;
  char sauce[kSauceBytes];
  for (const std::string& name : names) {
    pc::UntypedFile file(dos);
    if (file.OpenRead(directory + "\\" + name, 1) != pc::kDosOk) continue;
    int64_t size = 0;
    int done = 0;
    if (file.FileSize(size) == pc::kDosOk && file.Seek(size - kSauceBytes) == pc::kDosOk &&
        file.BlockRead(sauce, kSauceBytes, &done) == pc::kDosOk && done == kSauceBytes) {
      ++probed;
    }
    file.Close();
  }
  return probed;
}

void BrowseDirectory(benchmark::State& state, const char* directory) {
  const std::string path = SharedPieces().Path();
  for (auto _ : state) {
    pc::Dos dos(pc::DosOptions{path, path});
    const int probed = ListAndProbe(dos, directory);
    if (probed != kPieces) state.SkipWithError("not every piece was probed");
  }
  state.SetItemsProcessed(state.iterations() * kPieces);
}

void BM_ListAndProbeUnpacked(benchmark::State& state) {
  BrowseDirectory(state, "UNPACKED");
}
BENCHMARK(BM_ListAndProbeUnpacked)->Unit(benchmark::kMillisecond);

void BM_ListAndProbePacked(benchmark::State& state) {
  BrowseDirectory(state, "PACK.ZIP");
}
BENCHMARK(BM_ListAndProbePacked)->Unit(benchmark::kMillisecond);

// The pack with its members out of name order: the probes come in the listing's order, which
// is not the archive's.
void BM_ListAndProbeShuffledPack(benchmark::State& state) {
  BrowseDirectory(state, "SHUFFLED.ZIP");
}
BENCHMARK(BM_ListAndProbeShuffledPack)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------

constexpr size_t kMiB = size_t(1) << 20;
constexpr int kLargeMembers = 99;
constexpr size_t kLargestMember = 4 * kMiB;

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_BrowseHundredMegabytePack(benchmark::State& state) {
  bench_support::BenchDir directory("archive-bench-big");
  const fs::path pack = directory.Path() / "BIG.ZIP";
  {
    std::mt19937 random(100);
    std::string chunk(64 * 1024, '\0');
    const auto noise = [&](size_t left) {
      for (char& c : chunk) c = char(random());
      return chunk.substr(0, std::min(left, chunk.size()));
    };
    ZipWriter zip(pack, true);
    for (int i = 0; i < kLargeMembers; ++i) zip.Add("M" + std::to_string(i) + ".BIN", kMiB, noise);
    zip.Add("LARGEST.BIN", kLargestMember, noise);
  }
  const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, directory.Path().c_str(), longAgo, 0);
  const long before = PeakResidentKiB();
  int64_t largestOpen = 0;
  for (auto _ : state) {
    pc::Dos dos(pc::DosOptions{directory.Path(), directory.Path()});
    if (ListAndProbe(dos, "BIG.ZIP") != kLargeMembers + 1) state.SkipWithError("probes failed");
    pc::UntypedFile largest(dos);
    if (largest.OpenRead("BIG.ZIP\\LARGEST.BIN", 1) != pc::kDosOk) state.SkipWithError("no open");
    largest.FileSize(largestOpen);
    std::vector<char> buffer(64 * 1024);
    int64_t read = 0;
    for (int done = 1; done > 0; read += done) {
      largest.BlockRead(buffer.data(), int(buffer.size()), &done);
    }
    largest.Close();
    benchmark::DoNotOptimize(read);
  }
  state.counters["pack_MiB"] = double(fs::file_size(pack)) / double(kMiB);
  state.counters["rss_growth_MiB"] = double(PeakResidentKiB() - before) / 1024.0;
  state.counters["largest_open_member_MiB"] = double(largestOpen) / double(kMiB);
}
BENCHMARK(BM_BrowseHundredMegabytePack)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
