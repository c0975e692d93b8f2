#pragma once
// Band-limited sample-rate conversion by a polyphase windowed-sinc filter (Kaiser window),
// with linear interpolation between neighbouring phases. The ratio is kept as a fraction of
// the two integer rates, so the output never drifts against the input.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Resampler {
 public:
  static constexpr int kTaps = 48;     // input samples under the kernel, a multiple of 4
  static constexpr int kPhases = 256;  // kernel positions between two input samples

  Resampler(int inHz, int outHz);

  int InHz() const { return inHz_; }
  int OutHz() const { return outHz_; }

  void Push(const float* in, size_t count);
  // Output frames that the input pushed so far can give.
  size_t Available() const;
  // Input samples still missing before `frames` output frames are available.
  size_t InputNeededFor(size_t frames) const;
  // Writes up to `frames` output frames, rounded and saturated to 16 bits; returns how many.
  size_t Pull(int16_t* out, size_t frames);

  uint64_t FramesOut() const { return nextOut_; }

 private:
  // The input sample under the kernel's centre for output frame j, and the phase there.
  int64_t CentreOf(uint64_t j) const { return int64_t((j * uint64_t(inHz_)) / uint64_t(outHz_)); }
  int64_t LastInputFor(uint64_t j) const { return CentreOf(j) + kTaps / 2; }
  int64_t InputEnd() const { return bufferStart_ + int64_t(buffer_.size()); }

  int inHz_;
  int outHz_;
  // kPhases + 1 rows of kTaps coefficients; row p is the kernel shifted by p / kPhases.
  std::vector<float> kernel_;
  std::vector<float> buffer_;  // input from absolute index bufferStart_ on
  int64_t bufferStart_;
  uint64_t nextOut_ = 0;
};

}  // namespace pc
