#pragma once
// The sound path of the virtual PC: the AdLib card and the PC speaker rendered at the chip's
// rate, mixed, and resampled to the sound device's rate.
//
// Two ways to run:
// - Headless: everything on the program's thread. Sound is rendered in step with emulated
//   time (AdvancedTo, and up to the moment of every port write), and the output frames go to
//   a sink or are kept for the whole run (Captured) so a host can write a WAV.
// - Real time: the device's callback calls Render on the sound thread. Render also runs the
//   BIOS timer tick (TimerTick::Run) at its exact sample positions, so the music keeps
//   time with the sound that is heard. Port writes from the program's thread are queued
//   behind one lock, with their emulated time, and placed in the output a bounded latency
//   later, keeping their spacing; writes from the tick (stamped -1) go to the card at once.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "pc/adlib.h"
#include "pc/machine.h"
#include "pc/resampler.h"

namespace pc {

// The speaker's square wave from PIT channel 2 (mode 3), box-filtered over each chip sample
// so that its edges fall between samples instead of on them.
class SpeakerVoice {
 public:
  void Set(bool sounding, uint32_t divisor);
  bool Sounding() const { return sounding_; }
  void Render(float* out, int frames);

 private:
  bool sounding_ = false;
  double periodCounts_ = 65536.0;  // PIT input clocks per cycle
  double phaseCounts_ = 0.0;
};

class SoundSystem final : public SoundPorts {
 public:
  enum class Mode { kHeadless, kRealTime };
  using Sink = std::function<void(const int16_t* frames, size_t count)>;

  static constexpr float kOplGain = 0.7f;
  static constexpr float kSpeakerAmplitude = 5000.0f;

  // Plugs itself into the machine's sound ports; in real time it also takes the timer tick
  // over from the machine. The destructor gives both back.
  SoundSystem(Machine& machine, int deviceHz, Mode mode);
  ~SoundSystem() override;
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  int DeviceHz() const { return resampler_.OutHz(); }
  Mode RunMode() const { return mode_; }

  // SoundPorts, called by the machine.
  void SpeakerChanged(Dots when, const Speaker& speaker) override;
  void AdLibWrite(Dots when, uint16_t port, uint8_t value) override;
  uint8_t AdLibRead(Dots when, uint16_t port) override;
  void AdvancedTo(Dots when) override;

  // Real time: fills `frames` mono frames at the device rate. Sound thread only.
  void Render(int16_t* out, int frames);

  // Headless: renders up to the machine's present time.
  void Finish();
  // Headless output goes to the sink from now on instead of being kept.
  void SetSink(Sink sink) { sink_ = std::move(sink); }
  const std::vector<int16_t>& Captured() const { return captured_; }

  // Chip samples rendered so far (kOplHz).
  int64_t ChipPosition() const { return chipPos_; }
  const AdLibCard& Card() const { return card_; }

  static int64_t DotsToChipSamples(Dots dots) { return dots * kOplHz / kDotClockHz; }
  // First chip sample of BIOS tick k (k = 1 is the first tick after the start).
  static int64_t TickChipSample(int64_t k) { return k * kTimerDivisor * kOplHz / kPitHz; }

 private:
  struct Event {
    Dots when;
    bool speaker;  // else an AdLib port write
    uint16_t port;
    uint8_t value;
    bool sounding;
    uint32_t divisor;
  };

  void RenderChipUpTo(int64_t chipSample);
  void Apply(const Event& event);
  void DrainToOutput();
  int64_t PlaceInRealTime(Dots when, int64_t latency);

  Machine& machine_;
  Mode mode_;
  AdLibCard card_;
  SpeakerVoice speaker_;
  Resampler resampler_;
  int64_t chipPos_ = 0;

  // Scratch for one block of chip samples.
  std::vector<int16_t> oplBlock_;
  std::vector<float> speakerBlock_;
  std::vector<float> mixBlock_;

  // Headless output.
  Sink sink_;
  std::vector<int16_t> captured_;
  std::vector<int16_t> drain_;

  // Shared between the program's thread and the sound thread.
  std::mutex mutex_;
  std::vector<Event> queue_;
  OplTimers timers_;          // the status port answers the program at once
  uint8_t programIndex_ = 0;  // the index the program's own writes selected

  // Sound thread, real time.
  std::vector<Event> taken_;
  std::vector<int64_t> placedAt_;
  int64_t nextTick_ = 1;
  int64_t placementOffset_ = 0;
  bool placementSet_ = false;
};

}  // namespace pc
