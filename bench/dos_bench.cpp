// Find first / find next over a directory of 10,000 files with long host names, the whole
// listing: with the directory's table kept from an earlier listing, and with a fresh DOS that
// must read the directory, give every name its alias and look at every entry first (the
// goal: under 20 ms). A fresh listing of 100,000 such names shows how it grows: at most 11
// times the 10,000 figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_dir.h"
#include "pc/dos/dos.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kManyFiles = 100000;

// Pieces of art as a scene's directory holds them: a few kilobytes, every one opened to see
// whether it is an archive.
constexpr size_t kArtBytes = 4096;

// A directory of `count` files of `bytes` each, made once for all benchmarks and removed at exit.
class LongNamedDirectory : public bench_support::BenchDir {
 public:
  explicit LongNamedDirectory(int count, size_t bytes = 3) : BenchDir("dos-bench") {
    const std::string content(bytes, 'x');
    for (int i = 0; i < count; ++i) {
      const std::string name = "a rather long host file name, number " + std::to_string(i) + ".ans";
      const int fd = open((Path() / name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) std::abort();
      if (write(fd, content.data(), content.size()) != ssize_t(content.size())) std::abort();
      close(fd);
    }
    // A directory that changed a moment ago is listed afresh every time (its time stamp could
    // still change unseen); one that has been left alone keeps its table.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Path().c_str(), longAgo, 0);
  }
};

const LongNamedDirectory& Directory(int count = kFiles) {
  if (count == kManyFiles) {
    static const LongNamedDirectory many(kManyFiles);
    return many;
  }
  static const LongNamedDirectory directory(kFiles);
  return directory;
}

int ListAll(pc::Dos& dos) {
  pc::SearchRec rec;
  int found = 0;
  for (int status = dos.FindFirst("*.*", pc::kAttrDirectory, rec); status == pc::kDosOk;
       status = dos.FindNext(rec)) {
    ++found;
  }
  return found;
}

void CheckCount(benchmark::State& state, int found, int expected = kFiles) {
  if (found != expected) state.SkipWithError("the listing is not complete");
}

void BM_FindWholeListingKeptTable(benchmark::State& state) {
  const std::string path = Directory().Path();
  pc::Dos dos(pc::DosOptions{path, path});
  CheckCount(state, ListAll(dos));
  for (auto _ : state) benchmark::DoNotOptimize(ListAll(dos));
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FindWholeListingKeptTable)->Unit(benchmark::kMillisecond);

void BM_FindWholeListingFreshDos(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string path = Directory(count).Path();
  for (auto _ : state) {
    pc::Dos dos(pc::DosOptions{path, path});
    const int found = ListAll(dos);
    benchmark::DoNotOptimize(found);
    CheckCount(state, found, count);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FindWholeListingFreshDos)->Arg(kFiles)->Arg(kManyFiles)->Unit(benchmark::kMillisecond);

// The same with files the size of art, each of which is read to see whether it is an archive.
void BM_FindWholeListingFreshDosArtSized(benchmark::State& state) {
  static const LongNamedDirectory artSized(kFiles, kArtBytes);
  const std::string path = artSized.Path();
  for (auto _ : state) {
    pc::Dos dos(pc::DosOptions{path, path});
    const int found = ListAll(dos);
    benchmark::DoNotOptimize(found);
    CheckCount(state, found);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FindWholeListingFreshDosArtSized)->Unit(benchmark::kMillisecond);

// The part of a fresh listing that is the table: reading the names and giving the aliases.
void BM_FindNothingFreshDos(benchmark::State& state) {
  const std::string path = Directory(int(state.range(0))).Path();
  for (auto _ : state) {
    pc::Dos dos(pc::DosOptions{path, path});
    pc::SearchRec rec;
    const int status = dos.FindFirst("*.XYZ", pc::kAttrDirectory, rec);
    if (status != pc::kDosNoMoreFiles) state.SkipWithError("something matched");
  }
}
BENCHMARK(BM_FindNothingFreshDos)->Arg(kFiles)->Arg(kManyFiles)->Unit(benchmark::kMillisecond);

}  // namespace
