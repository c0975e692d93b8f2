#pragma once
// The file a program writes in its starting directory (enlist's wug.app), watched across the
// run: when the program ends on a run-time error that left it unwritten, one host line says
// why in words, and an empty file the run created but could not fill is removed.
#include <string>

#include "host/common/program.h"

namespace host {

class FileNotWritten {
 public:
  // Notes whether the program's file exists before the run (nothing when it writes none).
  explicit FileNotWritten(const ProgramInfo& program);
  // After the run, once the screen is given back: the line and the clean-up, for `code`.
  void Report(int code) const;

 private:
  const ProgramInfo& program_;
  bool existedBefore_ = false;
};

}  // namespace host
