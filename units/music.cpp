#include "units/music.h"

#include <algorithm>
#include <array>
#include <string>

#include "pc/opl_registers.h"
#include "pc/runtime/program_end.h"

namespace units {
namespace {

using namespace pc::opl;

bool IsOperatorRegister(int reg, int base) {
  return IsOperator(reg - base);
}

}  // namespace

// The card as the player sees it: every write goes out through ports 388h/389h, and on its
// way the total levels of the heard operators take the fade's extra attenuation (their
// key-scale bits kept). A shadow of what the player wrote lets a fade step rewrite them.
class MusicChip final : public pc::FmPort {
 public:
  explicit MusicChip(pc::Machine& machine) : machine_(machine) {}

  void Write(int reg, int val) override {
    reg &= 0xFF;
    shadow_[size_t(reg)] = uint8_t(val);
    Emit(reg, Adjusted(reg));
    // A new connection or rhythm mode changes which operators are heard.
    if (reg >= kRegConnection && reg < kRegConnection + kChannels) {
      RewriteLevelsOf(reg - kRegConnection);
    } else if (reg == kRegRhythm) {
      for (int voice = kFirstRhythmChannel; voice < kChannels; ++voice) RewriteLevelsOf(voice);
    }
  }

  // Resets the chip: every register to zero, as a tracker's player does before it starts.
  void Init() override {
    shadow_.fill(0);
    fadeSteps_ = 0;
    muted_ = false;
    for (int reg = 0x01; reg <= kLastRegister; ++reg) Emit(reg, 0);
  }

  void SetFade(int steps) {
    fadeSteps_ = std::min(steps, int(kTotalLevelBits));
    for (int voice = 0; voice < kChannels; ++voice) RewriteLevelsOf(voice);
  }

  // Keys off every voice and the drums, lets them release at the fastest rate from full
  // attenuation, and keeps them so: later key-ons and drum keys are held back.
  void Silence() {
    muted_ = true;
    for (int voice = 0; voice < kChannels; ++voice) {
      for (int op : {ModulatorOf(voice), CarrierOf(voice)}) {
        Emit(kRegSustainRelease + op, shadow_[size_t(kRegSustainRelease + op)] | kReleaseRateBits);
        Emit(kRegTotalLevel + op, Adjusted(kRegTotalLevel + op));
      }
      Emit(kRegKeyBlock + voice, Adjusted(kRegKeyBlock + voice));
    }
    Emit(kRegRhythm, Adjusted(kRegRhythm));
  }

 private:
  bool Heard(int op) const {
    const int voice = ChannelOfOperator(op);
    if (IsCarrier(op)) return true;
    if ((shadow_[size_t(kRegConnection + voice)] & kAdditiveBit) != 0) return true;
    // In rhythm mode hi-hat, snare, tom-tom and cymbal are single operators.
    return (shadow_[kRegRhythm] & kRhythmModeBit) != 0 && IsSingleOperatorDrum(voice);
  }

  uint8_t Adjusted(int reg) const {
    const uint8_t value = shadow_[size_t(reg)];
    if (IsOperatorRegister(reg, kRegTotalLevel)) {
      if (muted_) return value | kTotalLevelBits;
      if (!Heard(reg - kRegTotalLevel)) return value;
      const int level = std::min(int(kTotalLevelBits), (value & kTotalLevelBits) + fadeSteps_);
      return uint8_t((value & kKeyScaleBits) | level);
    }
    if (muted_ && reg >= kRegKeyBlock && reg < kRegKeyBlock + kChannels) return value & ~kKeyOnBit;
    if (muted_ && reg == kRegRhythm) return value & ~kDrumKeyBits;
    return value;
  }

  void RewriteLevelsOf(int voice) {
    for (int op : {ModulatorOf(voice), CarrierOf(voice)}) {
      Emit(kRegTotalLevel + op, Adjusted(kRegTotalLevel + op));
    }
  }

  void Emit(int reg, uint8_t value) {
    machine_.Bus().Out8(pc::kAdLibIndexPort, uint8_t(reg));
    machine_.Bus().Out8(pc::kAdLibDataPort, value);
  }

  pc::Machine& machine_;
  std::array<uint8_t, 256> shadow_{};
  int fadeSteps_ = 0;
  bool muted_ = false;
};

MusicPlayer::MusicPlayer(pc::Machine& machine, Console& console)
    : machine_(machine),
      chip_(std::make_unique<MusicChip>(machine)),
      self_(std::make_shared<MusicPlayer*>(this)) {
  if (const pc::FmLibrary* library = pc::FindFmLibrary()) player_ = library->makeHscTune(*chip_);
  pc::Dos& dos = machine_.DosServices();
  const int count = dos.ParamCount();
  if (count > 0 && dos.ParamStr(count) == kBannerSwitch) {
    console.ConsoleWrite("- ");
    console.ConsoleWriteLine(kBanner);
  }
  pc::ProgramEnd::Of(machine_).AddExitHandler([self = std::weak_ptr<MusicPlayer*>(self_)] {
    if (auto player = self.lock()) (*player)->MusicStop();
  });
}

MusicPlayer::~MusicPlayer() {
  MusicStop();
  self_.reset();
}

void MusicPlayer::MusicStart(const uint8_t* module, size_t size) {
  MusicStop();
  // Loading rewinds the player, which resets the chip and sets up the first nine voices.
  if (player_ == nullptr || !player_->Load(module, size)) return;
  fadeRequested_ = false;
  fadeStep_ = 0;
  savedHook_ = machine_.Timer().Hook();
  machine_.Timer().SetHook([this] { Tick(); });
  playing_ = true;
}

void MusicPlayer::MusicFade() {
  if (playing_) fadeRequested_ = true;
}

void MusicPlayer::MusicStop() {
  if (!playing_) return;
  // Once the hook is back no tick of ours can run, so the chip is the program's again.
  machine_.Timer().SetHook(std::move(savedHook_));
  savedHook_ = {};
  chip_->Silence();
  playing_ = false;
}

void MusicPlayer::Tick() {
  if (fadeRequested_.load(std::memory_order_relaxed) && fadeStep_ < kFadeTicks) {
    ++fadeStep_;
    if (fadeStep_ == kFadeTicks) {
      chip_->Silence();
    } else {
      chip_->SetFade(fadeStep_);
    }
  }
  player_->Update();
}

}  // namespace units
