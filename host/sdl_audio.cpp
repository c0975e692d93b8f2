/*
 * Plays the machine's sound through an SDL device whose callback thread pulls samples from a
 * SoundSystem. The order of opening and closing keeps that object alive for as long as callbacks
 * can use it.
 */
#include "host/sdl_audio.h"

#include <SDL.h>

namespace host {

SdlAudio::SdlAudio(pc::Machine& machine) : machine_(machine) {}

SdlAudio::~SdlAudio() {
  Close();
}

bool SdlAudio::Open() {
  if (device_ != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Set only after SDL's audio started, so Close() quits it exactly once, also after a failed
  // open.
  subsystemStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kPreferredHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kCallbackFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts the format and channels; a different rate we resample to ourselves.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    Close();
    return false;
  }
  // Needs the rate the device really got. The device opens paused, so no callback runs before this
  // is in place.
  sound_ = std::make_unique<pc::SoundSystem>(machine_, have.freq, pc::SoundSystem::Mode::kRealTime);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    // After this no callback runs, so the sound system can go.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  sound_.reset();
  if (subsystemStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  // One channel, so a frame is one 16-bit sample: 1024 bytes are 512 frames.
  const int frames = bytes / int(sizeof(int16_t));
  if (audio->sound_) {
    audio->sound_->Render(out, frames);
  } else {
    SDL_memset(stream, 0, size_t(bytes));
  }
}

}  // namespace host
