#pragma once
// `--shard K/N`: the K-th of N equal runs of a sorted list, so that N machines or jobs share
// one batch (--render's pictures, --site's pieces).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct Shard {
  static constexpr uint64_t kMaxCount = 1'000'000;  // keeps K * items well inside 64 bits

  uint64_t index = 1;  // 1-based
  uint64_t count = 1;

  bool Sharded() const { return count > 1; }
  // The share's run of a list of `total` items: [First, Last).
  std::size_t First(uint64_t total) const { return std::size_t((index - 1) * total / count); }
  std::size_t Last(uint64_t total) const { return std::size_t(index * total / count); }
};

// "K/N" with 1 <= K <= N <= kMaxCount; false with the option's message otherwise.
inline bool ParseShard(const std::string& text, Shard& shard, std::string& message) {
  const std::size_t slash = text.find('/');
  const char* begin = text.data();
  const char* end = begin + text.size();
  Shard parsed;
  bool whole = slash != std::string::npos;
  if (whole) {
    const auto first = std::from_chars(begin, begin + slash, parsed.index);
    const auto second = std::from_chars(begin + slash + 1, end, parsed.count);
    whole = first.ec == std::errc() && first.ptr == begin + slash && second.ec == std::errc() &&
            second.ptr == end;
  }
  if (!whole || parsed.count < 1 || parsed.count > Shard::kMaxCount || parsed.index < 1 ||
      parsed.index > parsed.count) {
    message = "--shard takes K/N with 1 <= K <= N <= 1000000, not '" + text + "'";
    return false;
  }
  shard = parsed;
  return true;
}

}  // namespace host
