/*
 * Routes the program's port reads and writes to the video adapter, the speaker and the sound card,
 * and charges emulated time for them. Outside a tick handler the clock advances before a device is
 * reached, so the device sees the time after the bus cycle. The poll streak, shared with the BIOS
 * key checks, tells a waiting loop from other work. Writes from a tick handler take a path of
 * their own that leaves both clock and streak alone.
 */
#include "pc/bus.h"

#include <string>

#include "pc/pit.h"
#include "pc/scheduler.h"
#include "pc/timer_tick.h"

namespace pc {

void DeviceBus::BusCycle() {
  if (!TimerTick::InHandler()) clock_.Advance(kPortAccessDots);
}

void DeviceBus::Out8(uint16_t port, uint8_t value) {
  if (TimerTick::InHandler()) {
    // A tick handler only talks to the sound card; on the sound thread it must not touch
    // the program thread's clock.
    if (port == kAdLibIndexPort || port == kAdLibDataPort) {
      clock_.TraceEvent("adlib", Trace::Hex2(port & 0xFF) + " " + Trace::Hex2(value));
      if (sound_ != nullptr) {
        // On the sound thread -1 stands in for the time, because the clock belongs to the
        // program's thread.
        sound_->AdLibWrite(clock_.TickFromSoundThread() ? -1 : clock_.Now(), port, value);
      }
    }
    return;
  }
  BusCycle();
  // A write ends the run of polls, so the next status read is answered at the current time without
  // a jump.
  pollStreak_ = 0;
  switch (port) {
    case kCrtcIndexPort:
      video_.WriteCrtcIndex(value);
      break;
    case kCrtcDataPort:
      clock_.TraceEvent("crtc", Trace::Hex2(video_.CrtcIndex()) + " " + Trace::Hex2(value));
      video_.WriteCrtcData(value);
      break;
    case kAttributePort:
      video_.WriteAttribute(value);
      break;
    case kPelMaskPort:
      video_.WritePelMask(value);
      break;
    case kDacReadIndexPort:
      video_.WriteDacReadIndex(value);
      break;
    case kDacWriteIndexPort:
      clock_.TraceEvent("dac-index", Trace::Hex2(value));
      video_.WriteDacWriteIndex(value);
      break;
    case kDacDataPort:
      clock_.TraceEvent("dac-data", Trace::Hex2(value));
      video_.WriteDacData(value);
      break;
    case kPitChannel2Port:
      SpeakerWritten(speaker_.WriteChannel2(value));
      break;
    case kPitControlPort:
      SpeakerWritten(speaker_.WriteControl(value));
      break;
    case kSpeakerGatePort:
      SpeakerWritten(speaker_.WriteGate(value));
      break;
    case kAdLibIndexPort:
    case kAdLibDataPort:
      clock_.TraceEvent("adlib", Trace::Hex2(port & 0xFF) + " " + Trace::Hex2(value));
      if (sound_ != nullptr) sound_->AdLibWrite(clock_.Now(), port, value);
      break;
    default:
      break;
  }
}

// Runs after the speaker has taken the write, so the tone traced and passed on is the new one.
void DeviceBus::SpeakerWritten(bool toneChanged) {
  if (!toneChanged) return;
  const uint32_t hz = speaker_.ToneHz();
  clock_.TraceEvent("tone", hz == 0 ? std::string("off") : std::to_string(hz));
  if (sound_ != nullptr) sound_->SpeakerChanged(clock_.Now(), speaker_);
}

void DeviceBus::Out16(uint16_t port, uint16_t value) {
  if (port == kCrtcIndexPort) {
    // One bus cycle: the index in the low byte, the register's value in the high byte.
    BusCycle();
    pollStreak_ = 0;
    // For example, 070Ah selects register 0Ah and gives it 07h.
    const uint8_t index = uint8_t(value);
    const uint8_t data = uint8_t(value >> 8);
    clock_.TraceEvent("crtc", Trace::Hex2(index) + " " + Trace::Hex2(data));
    video_.WriteCrtcIndex(index);
    video_.WriteCrtcData(data);
    return;
  }
  // Low byte first: a word written to 388h latches the register index, then sends its value to
  // 389h, for two bus cycles.
  Out8(port, uint8_t(value));
  Out8(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t DeviceBus::In8(uint16_t port) {
  BusCycle();
  // Must come before the streak is cleared, since the poll below tests it.
  if (port == kInputStatus1Port) return PollInputStatus1();
  pollStreak_ = 0;
  switch (port) {
    case kCrtcIndexPort:
      return video_.CrtcIndex();
    case kCrtcDataPort:
      return video_.Crtc(video_.CrtcIndex());
    case kAttributeReadPort:
      return video_.ReadAttribute();
    case kPelMaskPort:
      return video_.PelMask();
    case kDacWriteIndexPort:
      return video_.DacWriteIndex();
    case kDacDataPort:
      return video_.ReadDacData();
    case kSpeakerGatePort:
      return speaker_.Gate();
    case kAdLibIndexPort:
    case kAdLibDataPort:
      return sound_ != nullptr ? sound_->AdLibRead(clock_.Now(), port) : 0xFF;
    default:
      return 0xFF;
  }
}

uint8_t DeviceBus::PollInputStatus1() {
  const Dots now = clock_.Now();
  uint8_t status = video_.ReadInputStatus1(now % kDotsPerFrame);
  // A loop that polls the status sees nothing new until the next change of its bits:
  // move emulated time straight there instead of spinning through the bus cycles.
  if (pollStreak_ > 0 && status == lastStatus_ && !TimerTick::InHandler()) {
    // Positive means the last counted access was also a status read; unanswered key checks count
    // downwards from zero.
    clock_.AdvanceTo(now + VideoAdapter::DotsToNextStatusChange(now % kDotsPerFrame));
    status = video_.ReadInputStatus1(clock_.Now() % kDotsPerFrame);
  }
  lastStatus_ = status;
  // Set, not added to, so a negative count of key checks is dropped and starts again at -1.
  pollStreak_ = 1;
  return status;
}

}  // namespace pc
