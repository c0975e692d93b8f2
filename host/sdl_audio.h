#pragma once
// Sound through SDL for the window and terminal front ends. Open() looks for a sound device;
// when there is one, a SoundSystem in real-time mode is plugged into the machine and SDL's
// callback thread pulls from it (and so runs the timer tick). Without a device nothing
// changes: the machine keeps firing the tick itself and the programs run silently.
#include <cstdint>
#include <memory>

#include "pc/machine.h"
#include "pc/sound.h"

namespace host {

class SdlAudio {
 public:
  static constexpr int kPreferredHz = 48000;
  // Frames per callback: about 10.7 ms at 48 kHz, which keeps a port write within 50 ms of
  // being heard.
  static constexpr uint16_t kCallbackFrames = 512;

  explicit SdlAudio(pc::Machine& machine);
  ~SdlAudio();  // Close()
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Call before the program starts. True when a device plays; false means silence.
  bool Open();
  // Stops the callback and unplugs the sound system; call after the program has ended.
  void Close();
  bool Playing() const { return device_ != 0; }
  int DeviceHz() const { return sound_ ? sound_->DeviceHz() : 0; }

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);

  pc::Machine& machine_;
  std::unique_ptr<pc::SoundSystem> sound_;
  uint32_t device_ = 0;
  bool subsystemStarted_ = false;
};

}  // namespace host
