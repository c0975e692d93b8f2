/*
 * Writes one text line per event to a file that it owns, and drops events while no file is open.
 */
#include "pc/trace.h"

namespace pc {

Trace::~Trace() {
  Close();
}

bool Trace::Open(const std::string& path) {
  // Closes an earlier file first, so a second call does not leak its handle.
  Close();
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void Trace::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void Trace::Event(uint64_t frame, std::string_view event) {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "%llu %.*s\n", static_cast<unsigned long long>(frame),
               static_cast<int>(event.size()), event.data());
}

void Trace::Event(uint64_t frame, std::string_view event, std::string_view values) {
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "%llu %.*s %.*s\n", static_cast<unsigned long long>(frame),
               static_cast<int>(event.size()), event.data(), static_cast<int>(values.size()),
               values.data());
}

std::string Trace::Hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // Recurses for the higher bytes, so digits come in pairs: 0x3D4 gives "03" and then "D4".
  if (v > 0xFF) s += Hex2(v >> 8);
  s += kDigits[(v >> 4) & 0xF];
  s += kDigits[v & 0xF];
  return s;
}

}  // namespace pc
