#pragma once
// tessera run on one picture in a private directory, a host of the benchmark's own watching.
#include <filesystem>

#include "bench/bench_dir.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "tessera/tessera.h"

namespace bench_support {

// A private copy of the picture, so the program's directory holds nothing else.
class PictureDir : public BenchDir {
 public:
  explicit PictureDir(const std::filesystem::path& picture) {
    std::filesystem::copy_file(picture, Path() / "PICTURE.ANS");
  }

  // tessera from start to end on the picture, `host` at every frame.
  void Run(pc::HostLink& host) const {
    pc::DosOptions options;
    options.hostCurrentDirectory = Path().string();
    pc::Machine machine(options);
    pc::Dos& dos = machine.DosServices();
    dos.SetCommandLine("C:\\TESSERA.EXE",
                       dos.DosPathOfHost((Path() / "PICTURE.ANS").string()).value_or(""));
    machine.SetHost(&host);
    pc::RunProgram(machine, tessera::TesseraMain);
  }
};

}  // namespace bench_support
