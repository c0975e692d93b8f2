#include "host/window/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace host {
namespace {

// Frames of silence, in device buffers, that follow the closing fade before the device is
// closed, so that the fade itself has been played and not dropped from a queue.
constexpr int kTrailingBuffers = 3;
constexpr auto kCloseWait = std::chrono::milliseconds(500);

// Sends standard error to /dev/null while it lives. The sound libraries report a missing
// card there, in many lines, from code the host cannot otherwise reach.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlAudio::SdlAudio(pc::Machine& machine) : machine_(machine) {}

SdlAudio::~SdlAudio() {
  Close();
}

bool SdlAudio::Open() {
  if (device_ != 0) return true;
  QuietStderr quiet;
  openFailed_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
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
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
    return false;
  }
  openFailed_ = false;
  sound_ = std::make_unique<pc::SoundSystem>(machine_, have.freq, pc::SoundSystem::Mode::kRealTime);
  bufferFrames_ = have.samples;
  gainStep_ = float(1.0 / std::max(1.0, kRampSeconds * have.freq));
  gain_ = muted_ ? 0.0f : 1.0f;
  ending_ = false;
  silentFramesAtEnd_ = 0;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    ending_ = true;
    const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
    while (silentFramesAtEnd_ < kTrailingBuffers * bufferFrames_ &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QuietStderr quiet;
    // After this no callback runs, so the sound system can go.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  sound_.reset();
  if (subsystemStarted_) {
    QuietStderr quiet;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

void SdlAudio::ReportSilence(const std::string& program) const {
  if (openFailed_) std::fprintf(stderr, "%s: no sound device; running silent\n", program.c_str());
}

void SdlAudio::ApplyGain(int16_t* out, int frames) {
  const float target = muted_ || ending_ ? 0.0f : 1.0f;
  if (gain_ == 1.0f && target == 1.0f) return;
  for (int i = 0; i < frames; ++i) {
    if (gain_ < target) {
      gain_ = std::min(target, gain_ + gainStep_);
    } else if (gain_ > target) {
      gain_ = std::max(target, gain_ - gainStep_);
    }
    out[i] = int16_t(std::lround(float(out[i]) * gain_));
  }
  if (ending_ && gain_ == 0.0f) silentFramesAtEnd_ += frames;
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int frames = bytes / int(sizeof(int16_t));
  if (audio->sound_) {
    audio->sound_->Render(out, frames);
    audio->AddBeep(out, frames);
    audio->ApplyGain(out, frames);
  } else {
    SDL_memset(stream, 0, size_t(bytes));
  }
}

void SdlAudio::Beep() {
  if (sound_) beepFrames_ = int(kBeepSeconds * sound_->DeviceHz());
}

void SdlAudio::AddBeep(int16_t* out, int frames) {
  int left = beepFrames_.load();
  if (left <= 0) return;
  const int hz = sound_->DeviceHz();
  const int halfPeriod = std::max(1, hz / (2 * kBeepHz));
  for (int i = 0; i < frames && left > 0; ++i, --left) {
    const int phase = (beepPhase_++ / halfPeriod) % 2;
    out[i] = int16_t(std::clamp(out[i] + (phase == 0 ? kBeepLevel : -kBeepLevel), -32768, 32767));
  }
  beepFrames_ = left;
}

}  // namespace host
