#pragma once
// The trace of platform events: one line per event, "FRAME EVENT VALUES".
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace pc {

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens the trace file; false when it cannot be written.
  bool Open(const std::string& path);
  // False when any of the trace could not be written (a full disk), with the host's errno in
  // `error`; a trace never opened closes without fault.
  bool Close(int* error = nullptr);
  bool Enabled() const { return file_ != nullptr; }

  // Writes "frame event" and the values, each given already formatted.
  void Event(uint64_t frame, std::string_view event);
  void Event(uint64_t frame, std::string_view event, std::string_view values);

  static std::string Hex2(unsigned v);

 private:
  std::mutex mutex_;  // the sound thread traces its port writes too
  std::FILE* file_ = nullptr;
  int error_ = 0;  // the first write's failure
};

}  // namespace pc
