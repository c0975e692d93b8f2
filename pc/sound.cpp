#include "pc/sound.h"

#include <algorithm>

namespace pc {
namespace {

constexpr int kBlockFrames = 1024;
// PIT input clocks per chip sample.
constexpr double kCountsPerChipSample = double(kPitHz) / double(kOplHz);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Speaker

void SpeakerVoice::Set(bool sounding, uint32_t divisor) {
  // Mode 3 reloads the counter when a new divisor arrives: the wave starts a fresh cycle.
  if (sounding && (!sounding_ || double(divisor) != periodCounts_)) phaseCounts_ = 0.0;
  sounding_ = sounding;
  periodCounts_ = double(divisor);
}

void SpeakerVoice::Render(float* out, int frames) {
  if (!sounding_) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  const double half = periodCounts_ / 2.0;
  for (int i = 0; i < frames; ++i) {
    // The mean of the wave (+1 high, -1 low) over this sample's stretch of PIT clocks.
    double left = kCountsPerChipSample;
    double sum = 0.0;
    while (left > 1e-9) {
      const bool high = phaseCounts_ < half;
      const double edge = high ? half : periodCounts_;
      const double step = std::min(left, edge - phaseCounts_);
      sum += high ? step : -step;
      phaseCounts_ += step;
      if (phaseCounts_ >= periodCounts_) phaseCounts_ -= periodCounts_;
      left -= step;
    }
    out[i] = float(sum / kCountsPerChipSample) * SoundSystem::kSpeakerAmplitude;
  }
}

// ---------------------------------------------------------------------------------------------
// Sound system

SoundSystem::SoundSystem(Machine& machine, int deviceHz, Mode mode)
    : machine_(machine),
      mode_(mode),
      resampler_(kOplHz, deviceHz),
      oplBlock_(kBlockFrames),
      speakerBlock_(kBlockFrames),
      mixBlock_(kBlockFrames) {
  if (mode_ == Mode::kHeadless) chipPos_ = DotsToChipSamples(machine_.Clock().Now());
  machine_.Bus().SetSoundPorts(this);
  if (mode_ == Mode::kRealTime) machine_.Clock().SetTickFromSoundThread(true);
}

SoundSystem::~SoundSystem() {
  machine_.Bus().SetSoundPorts(nullptr);
  if (mode_ == Mode::kRealTime) machine_.Clock().SetTickFromSoundThread(false);
}

void SoundSystem::RenderChipUpTo(int64_t chipSample) {
  while (chipPos_ < chipSample) {
    const int n = int(std::min<int64_t>(chipSample - chipPos_, kBlockFrames));
    card_.Render(oplBlock_.data(), n);
    speaker_.Render(speakerBlock_.data(), n);
    // The gains leave headroom for a full-scale chip plus the speaker and the filter's ripple.
    for (int i = 0; i < n; ++i) mixBlock_[i] = float(oplBlock_[i]) * kOplGain + speakerBlock_[i];
    resampler_.Push(mixBlock_.data(), size_t(n));
    chipPos_ += n;
  }
  if (mode_ == Mode::kHeadless) DrainToOutput();
}

void SoundSystem::DrainToOutput() {
  const size_t available = resampler_.Available();
  if (available == 0) return;
  if (!sink_) {
    const size_t old = captured_.size();
    captured_.resize(old + available);
    resampler_.Pull(captured_.data() + old, available);
    return;
  }
  drain_.resize(available);
  resampler_.Pull(drain_.data(), available);
  sink_(drain_.data(), available);
}

void SoundSystem::Apply(const Event& event) {
  if (event.speaker) {
    speaker_.Set(event.sounding, event.divisor);
  } else {
    card_.WritePort(event.port, event.value);
  }
}

void SoundSystem::AdvancedTo(Dots when) {
  if (mode_ == Mode::kHeadless) RenderChipUpTo(DotsToChipSamples(when));
}

void SoundSystem::Finish() {
  if (mode_ == Mode::kHeadless) RenderChipUpTo(DotsToChipSamples(machine_.Clock().Now()));
}

void SoundSystem::SpeakerChanged(Dots when, const Speaker& speaker) {
  const Event event{when, true, 0, 0, speaker.Sounding(), speaker.Divisor()};
  if (mode_ == Mode::kHeadless) {
    RenderChipUpTo(DotsToChipSamples(when));
    Apply(event);
    return;
  }
  std::lock_guard lock(mutex_);
  queue_.push_back(event);
}

void SoundSystem::AdLibWrite(Dots when, uint16_t port, uint8_t value) {
  const Event event{when, false, port, value, false, 0};
  if (when < 0) {
    // From the timer tick on the sound thread, inside Render: straight to the card.
    Apply(event);
    return;
  }
  std::lock_guard lock(mutex_);
  if (port == kAdLibIndexPort) {
    programIndex_ = value;
  } else {
    timers_.Write(programIndex_, value, when);
  }
  if (mode_ == Mode::kHeadless) {
    RenderChipUpTo(DotsToChipSamples(when));
    Apply(event);
    return;
  }
  queue_.push_back(event);
}

uint8_t SoundSystem::AdLibRead(Dots when, uint16_t port) {
  if (port != kAdLibIndexPort) return 0xFF;  // the data port cannot be read back
  std::lock_guard lock(mutex_);
  return timers_.Status(when);
}

// Where a program-thread event lands on the sound thread's clock. Emulated time runs in step
// with the host clock, so one offset keeps the events' spacing; it is set again when the
// clocks have drifted apart by more than the latency allows.
int64_t SoundSystem::PlaceInRealTime(Dots when, int64_t latency) {
  const int64_t at = DotsToChipSamples(when);
  int64_t placed = at + placementOffset_;
  if (!placementSet_ || placed < chipPos_ - latency || placed > chipPos_ + 3 * latency) {
    placementOffset_ = chipPos_ + latency - at;
    placementSet_ = true;
    placed = chipPos_ + latency;
  }
  return std::max(placed, chipPos_);
}

void SoundSystem::Render(int16_t* out, int frames) {
  {
    std::lock_guard lock(mutex_);
    taken_.swap(queue_);
  }
  const int64_t target = chipPos_ + int64_t(resampler_.InputNeededFor(size_t(frames)));
  // One callback's worth of delay lets the events of the coming stretch arrive in time.
  const int64_t latency = std::max<int64_t>(target - chipPos_, kOplHz / 1000);
  placedAt_.resize(taken_.size());
  for (size_t i = 0; i < taken_.size(); ++i)
    placedAt_[i] = PlaceInRealTime(taken_[i].when, latency);

  size_t next = 0;
  while (true) {
    const int64_t tickAt = TickChipSample(nextTick_);
    int64_t stop = std::min(target, tickAt);
    if (next < taken_.size()) stop = std::min(stop, std::max(placedAt_[next], chipPos_));
    RenderChipUpTo(stop);
    while (next < taken_.size() && placedAt_[next] <= chipPos_) Apply(taken_[next++]);
    if (chipPos_ == tickAt) {
      ++nextTick_;
      machine_.Timer().Run();
      continue;
    }
    if (chipPos_ >= target) break;
  }
  if (next < taken_.size()) {
    // Placed beyond this callback: they wait, ahead of anything queued since.
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.begin(), taken_.begin() + ptrdiff_t(next), taken_.end());
  }
  taken_.clear();
  resampler_.Pull(out, size_t(frames));
}

}  // namespace pc
