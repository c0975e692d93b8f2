#pragma once
// The machine's bus: it owns the devices on it, decodes each port once to the device that
// answers it, and charges every access bus time on the clock.
#include <cstdint>

#include "pc/speaker.h"
#include "pc/timing.h"
#include "pc/video.h"

namespace pc {

class Scheduler;

constexpr uint16_t kAdLibIndexPort = 0x388;
constexpr uint16_t kAdLibDataPort = 0x389;

// The sound chips' side of the bus: the speaker's state changes and the AdLib card's ports.
class SoundPorts {
 public:
  virtual ~SoundPorts() = default;
  virtual void SpeakerChanged(Dots, const Speaker&) {}
  // At -1 when the sound thread's tick wrote it, outside emulated time.
  virtual void AdLibWrite(Dots, uint16_t, uint8_t) {}
  virtual uint8_t AdLibRead(Dots, uint16_t) { return 0xFF; }
  // Emulated time has reached this point (headless hosts render sound in step with it).
  virtual void AdvancedTo(Dots) {}
};

class DeviceBus {
 public:
  explicit DeviceBus(Scheduler& clock) : clock_(clock) {}
  DeviceBus(const DeviceBus&) = delete;
  DeviceBus& operator=(const DeviceBus&) = delete;

  // Program's thread, and a tick handler's on whichever thread runs the tick: those writes
  // reach the AdLib card only and take no emulated time.
  void Out8(uint16_t port, uint8_t value);
  // Program's thread.
  void Out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
  uint8_t In8(uint16_t port);

  // The devices, on the program's thread (front ends read them from the hooks it calls).
  VideoAdapter& Video() { return video_; }
  const Speaker& PcSpeaker() const { return speaker_; }

  // Set on the program's thread before the sound starts.
  void SetSoundPorts(SoundPorts* sound) { sound_ = sound; }
  SoundPorts* Sound() const { return sound_; }

  // Polls that found nothing new: >0 status reads, <0 the BIOS's key checks, 0 after
  // anything else. Program's thread.
  int& PollStreak() { return pollStreak_; }

 private:
  void BusCycle();
  void SpeakerWritten(bool toneChanged);
  uint8_t PollInputStatus1();

  Scheduler& clock_;
  VideoAdapter video_;
  Speaker speaker_;
  SoundPorts* sound_ = nullptr;
  int pollStreak_ = 0;
  uint8_t lastStatus_ = 0;
};

}  // namespace pc
