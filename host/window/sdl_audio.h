#pragma once
// Sound through SDL for the window and terminal front ends. Open() looks for a sound device;
// when there is one, a SoundSystem in real-time mode is plugged into the machine and SDL's
// callback thread pulls from it (and so runs the timer tick). Without a device nothing
// changes: the machine keeps firing the tick itself and the programs run silently.
//
// What the sound libraries write while they look for a device (ALSA's complaints about a
// missing card) is thrown away; ReportSilence() says it in one line instead. Muting and the
// end of the run ramp the output to silence, so neither clicks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/common/sdl_module.h"
#include "pc/machine.h"
#include "pc/sound.h"

namespace host {

class SdlAudio : public SoundDevice {
 public:
  static constexpr int kPreferredHz = 48000;
  // Frames per callback: about 10.7 ms at 48 kHz, which keeps a port write within 50 ms of
  // being heard.
  static constexpr uint16_t kCallbackFrames = 512;
  // How long a fade to or from silence lasts.
  static constexpr double kRampSeconds = 0.005;

  explicit SdlAudio(pc::Machine& machine);
  ~SdlAudio() override;  // Close()
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Call before the program starts. True when a device plays; false means silence.
  bool Open() override;
  // Fades the output out, then stops the callback and unplugs the sound system; call after
  // the program has ended.
  void Close() override;
  bool Playing() const override { return device_ != 0; }
  int DeviceHz() const { return sound_ ? sound_->DeviceHz() : 0; }

  // Fades to silence or back; the program and its music run on either way.
  void ToggleMute() override { muted_ = !muted_; }
  bool Muted() const { return muted_; }

  void Beep() override;

  // After the screen is given back: one line on stderr when Open() found no device.
  void ReportSilence(const std::string& program) const override;

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  void ApplyGain(int16_t* out, int frames);
  void AddBeep(int16_t* out, int frames);

  static constexpr int kBeepHz = 896;  // the BIOS's bell
  static constexpr double kBeepSeconds = 0.1;
  static constexpr int kBeepLevel = 4000;

  pc::Machine& machine_;
  std::unique_ptr<pc::SoundSystem> sound_;
  uint32_t device_ = 0;
  bool subsystemStarted_ = false;
  bool openFailed_ = false;
  int bufferFrames_ = kCallbackFrames;
  std::atomic<bool> muted_{false};
  std::atomic<bool> ending_{false};
  // Frames of silence handed to the device since the closing fade ended.
  std::atomic<int> silentFramesAtEnd_{0};
  std::atomic<int> beepFrames_{0};  // of the beep still to play
  int beepPhase_ = 0;               // sound thread only
  // Sound thread only: the gain now, and its change per frame while fading.
  float gain_ = 1.0f;
  float gainStep_ = 1.0f;
};

}  // namespace host
