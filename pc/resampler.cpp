#include "pc/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pc {
namespace {

constexpr double kKaiserBeta = 8.0;     // stop band about 80 dB down
constexpr double kPassFraction = 0.86;  // cutoff as a fraction of the lower Nyquist frequency

// Zeroth-order modified Bessel function of the first kind, by its power series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// Four floats added and multiplied lane by lane, each lane exactly as the scalar sum would be.
using Lanes = float __attribute__((vector_size(16)));

Lanes LoadLanes(const float* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

// std::round, without a call into the C library for each frame: halves away from zero.
float RoundHalfAwayFromZero(float value) {
  constexpr float kAllWhole = 8388608.0f;  // 2^23: from here on every float is whole
  if (!(std::fabs(value) < kAllWhole)) return value;
  const float whole = float(int32_t(value));  // toward zero
  const float rest = value - whole;           // exact
  if (rest >= 0.5f) return whole + 1.0f;
  if (rest <= -0.5f) return whole - 1.0f;
  return whole;
}

}  // namespace

Resampler::Resampler(int inHz, int outHz)
    : inHz_(inHz),
      outHz_(outHz),
      kernel_(size_t(kPhases + 1) * kTaps),
      bufferStart_(-(kTaps / 2 - 1)) {
  // Silence before the first input sample, so that output frame 0 lies at input time 0.
  buffer_.assign(size_t(kTaps / 2 - 1), 0.0f);
  // Cutoff in cycles per input sample.
  const double cutoff = 0.5 * kPassFraction * std::min(1.0, double(outHz) / double(inHz));
  const double halfSpan = kTaps / 2.0;
  for (int p = 0; p <= kPhases; ++p) {
    const double shift = double(p) / kPhases;
    float* row = &kernel_[size_t(p) * kTaps];
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) {
      // Tap k sits at input sample centre - (kTaps/2 - 1) + k.
      const double d = double(k - (kTaps / 2 - 1)) - shift;
      const double x = 2.0 * cutoff * d;
      const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double r = d / halfSpan;
      const double window =
          r * r >= 1.0 ? 0.0
                       : BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / BesselI0(kKaiserBeta);
      const double value = sinc * window;
      row[k] = float(value);
      sum += value;
    }
    // Unity gain at DC for every phase: no ripple from the phase pattern.
    for (int k = 0; k < kTaps; ++k) row[k] = float(row[k] / sum);
  }
}

void Resampler::Push(const float* in, size_t count) {
  buffer_.insert(buffer_.end(), in, in + count);
}

size_t Resampler::Available() const {
  // The last frame j with LastInputFor(j) < InputEnd(): centre(j) <= InputEnd() - kTaps/2 - 1.
  const int64_t maxCentre = InputEnd() - kTaps / 2 - 1;
  if (maxCentre < 0) return 0;
  // Frames j with floor(j * in / out) <= maxCentre: j < (maxCentre + 1) * out / in, rounded up.
  const uint64_t limit =
      (uint64_t(maxCentre + 1) * uint64_t(outHz_) + uint64_t(inHz_) - 1) / uint64_t(inHz_);
  return limit > nextOut_ ? size_t(limit - nextOut_) : 0;
}

size_t Resampler::InputNeededFor(size_t frames) const {
  if (frames == 0) return 0;
  const int64_t needEnd = LastInputFor(nextOut_ + frames - 1) + 1;
  return needEnd > InputEnd() ? size_t(needEnd - InputEnd()) : 0;
}

size_t Resampler::Pull(int16_t* out, size_t frames) {
  frames = std::min(frames, Available());
  // Frame j's centre and phase come from j * in / out; both are kept step by step, so no
  // frame pays a division of 64 bits.
  const uint64_t numerator = nextOut_ * uint64_t(inHz_);
  int64_t centre = int64_t(numerator / uint64_t(outHz_));
  const auto outHz = uint32_t(outHz_);
  uint32_t remainder = uint32_t(numerator % outHz);
  const auto wholeStep = uint32_t(inHz_) / outHz;
  const auto restStep = uint32_t(inHz_) % outHz;
  for (size_t i = 0; i < frames; ++i, ++nextOut_) {
    // Position between two kernel rows, in 1/outHz_ steps of a phase.
    const uint32_t phaseScaled = remainder * uint32_t(kPhases);
    const size_t phase = phaseScaled / outHz;
    const float blend = float(phaseScaled % outHz) / float(outHz_);
    const float* a = &kernel_[phase * kTaps];
    const float* b = a + kTaps;
    const float* x = &buffer_[size_t(centre - (kTaps / 2 - 1) - bufferStart_)];
    // Four lanes each, every lane summed in tap order.
    Lanes sumA = {};
    Lanes sumB = {};
    for (int k = 0; k < kTaps; k += 4) {
      const Lanes input = LoadLanes(x + k);
      sumA += LoadLanes(a + k) * input;
      sumB += LoadLanes(b + k) * input;
    }
    const float totalA = (sumA[0] + sumA[1]) + (sumA[2] + sumA[3]);
    const float totalB = (sumB[0] + sumB[1]) + (sumB[2] + sumB[3]);
    const float value = RoundHalfAwayFromZero(totalA + (totalB - totalA) * blend);
    out[i] = int16_t(std::clamp(value, -32768.0f, 32767.0f));
    centre += wholeStep;
    remainder += restStep;
    if (remainder >= outHz) {
      remainder -= outHz;
      ++centre;
    }
  }
  // Drop input no later frame can reach.
  const int64_t keepFrom = CentreOf(nextOut_) - (kTaps / 2 - 1);
  if (keepFrom - bufferStart_ > 4096) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + (keepFrom - bufferStart_));
    bufferStart_ = keepFrom;
  }
  return frames;
}

}  // namespace pc
