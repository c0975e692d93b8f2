#pragma once
// The headless front end: emulated time only, a key script, screenshots, dumps and a trace.
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "pc/machine.h"

namespace host {

class HeadlessHost : public pc::HostLink {
 public:
  HeadlessHost(std::vector<ScriptItem> items, uint64_t maxFrames, std::string programName);
  void OnFrameStart(pc::Machine& machine) override;
  // After the program's end: the shots and dumps still in the script show the screen it left
  // behind; waits and keys have nothing left to act on.
  void FinishAfterEnd(pc::Machine& machine);
  bool Failed() const { return failed_; }

 private:
  bool Write(pc::Machine& machine, const ScriptItem& item);
  bool TakeShot(pc::Machine& machine, const std::string& path);
  bool Dump(pc::Machine& machine, const std::string& path);

  ScriptPlayer script_;
  uint64_t maxFrames_;
  std::string programName_;
  bool stopping_ = false;
  uint64_t stopFrame_ = 0;
  bool failed_ = false;
};

}  // namespace host
