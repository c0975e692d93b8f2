#pragma once
// The music wrapper: plays one HSC-Tracker module on the AdLib card from the BIOS timer tick.
// The player is AdPlug's HSC player (from the FM library), loaded from the module's bytes in
// memory; it reaches the card through ports 388h/389h like any program would. Without the
// library every module is refused.
//
//   idle --MusicStart--> playing --MusicFade--> fading --MusicStop--> idle
//
// Threads: the three operations run on the program's thread; the tick runs wherever the
// machine runs INT 1Ch (the sound thread in a window). The machine's hook lock orders the tick
// against MusicStart and MusicStop; MusicFade only raises a flag that the tick reads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/fm_library.h"
#include "pc/machine.h"
#include "units/console.h"

namespace units {

class MusicChip;

class MusicPlayer {
 public:
  static constexpr std::string_view kBanner = "wugtune 1.0, the HSC music wrapper of wug";
  static constexpr std::string_view kBannerSwitch = "/#";
  // Steps of attenuation of the fade, one per tick, each 0.75 dB; the last one silences.
  static constexpr int kFadeTicks = 63;

  // The start step: writes "- " and the banner line when the last argument is "/#", and
  // registers the exit handler that gives the timer tick back on every way out.
  MusicPlayer(pc::Machine& machine, Console& console);
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Stops a module already playing, resets the chip, hooks the tick and plays from the first
  // order entry, looping. A module AdPlug refuses (wrong size) leaves the player idle.
  void MusicStart(const uint8_t* module, size_t size);
  // From the next tick on, every heard voice one step quieter per tick; silent after 63.
  void MusicFade();
  // When playing: the saved tick handler back, all nine voices keyed off and silenced.
  void MusicStop();

  bool Playing() const { return playing_; }

 private:
  void Tick();

  pc::Machine& machine_;
  std::unique_ptr<MusicChip> chip_;
  std::unique_ptr<pc::HscTune> player_;
  pc::TimerTick::Handler savedHook_;
  bool playing_ = false;
  std::atomic<bool> fadeRequested_{false};
  int fadeStep_ = 0;  // the tick's own
  // Lets the exit handler outlive the wrapper harmlessly.
  std::shared_ptr<MusicPlayer*> self_;
};

}  // namespace units
