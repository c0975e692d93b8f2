/*
 * Writes event lines to a file from several threads, one lock keeping each line whole. Failures
 * don't interrupt the caller: the first errno is kept, and Close reports it.
 */
#include "pc/trace.h"

#include <cerrno>

namespace pc {

Trace::~Trace() {
  Close();
}

bool Trace::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "w");
  error_ = 0;
  return file_ != nullptr;
}

bool Trace::Close(int* error) {
  if (file_ == nullptr) return true;
  // Flushing pushes out buffered lines, so a full disk may show only here; an earlier write's
  // error still takes precedence.
  if (std::fflush(file_) != 0 && error_ == 0) error_ = errno;
  if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
  file_ = nullptr;
  if (error != nullptr) *error = error_;
  return error_ == 0;
}

void Trace::Event(uint64_t frame, std::string_view event) {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  if (std::fprintf(file_, "%llu %.*s\n", static_cast<unsigned long long>(frame),
                   static_cast<int>(event.size()), event.data()) < 0 &&
      error_ == 0) {
    error_ = errno;
  }
}

void Trace::Event(uint64_t frame, std::string_view event, std::string_view values) {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  if (std::fprintf(file_, "%llu %.*s %.*s\n", static_cast<unsigned long long>(frame),
                   static_cast<int>(event.size()), event.data(), static_cast<int>(values.size()),
                   values.data()) < 0 &&
      error_ == 0) {
    error_ = errno;
  }
}

std::string Trace::Hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // Higher bytes go first by recursion, giving an even number of digits: 3D4h becomes "03" and
  // then "D4".
  if (v > 0xFF) s += Hex2(v >> 8);
  s += kDigits[(v >> 4) & 0xF];
  s += kDigits[v & 0xF];
  return s;
}

}  // namespace pc
