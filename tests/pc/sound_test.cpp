// The sound path: the AdLib card, the speaker, the mixer, the resampler, and the two ways of
// running it (in step with emulated time, and pulled by a device on the sound thread).
#include "pc/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "pc/adlib.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/resampler.h"
#include "units/console.h"

namespace {

constexpr int kDeviceHz = 48000;

size_t FrameAt(pc::Dots dots, int hz = kDeviceHz) {
  return size_t(dots * hz / pc::kDotClockHz);
}

double Rms(const std::vector<int16_t>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

int Peak(const std::vector<int16_t>& x, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) peak = std::max(peak, std::abs(int(x[i])));
  return peak;
}

// A sample louder than this is sound, above the filter's faint ringing around silence.
constexpr int kLoud = 100;

// The first loud sample from `from` on; the end of the samples when there is none.
size_t FirstLoud(const std::vector<int16_t>& x, size_t from = 0) {
  for (size_t i = from; i < x.size(); ++i) {
    if (std::abs(x[i]) > kLoud) return i;
  }
  return x.size();
}

// The last loud sample; 0 when there is none.
size_t LastLoud(const std::vector<int16_t>& x) {
  for (size_t i = x.size(); i-- > 0;) {
    if (std::abs(x[i]) > kLoud) return i;
  }
  return 0;
}

// Frequency from the rising zero crossings between the first and the last one. A crossing
// counts only from below -100 to above +100, so the filter's faint ringing around silence
// does not.
double MeasuredHz(const std::vector<int16_t>& x, size_t from, size_t to, int hz) {
  constexpr int kHysteresis = 100;
  std::vector<size_t> rising;
  bool low = false;
  for (size_t i = from; i < to; ++i) {
    if (x[i] < -kHysteresis) low = true;
    if (low && x[i] > kHysteresis) {
      rising.push_back(i);
      low = false;
    }
  }
  if (rising.size() < 2) return 0.0;
  return double(rising.size() - 1) * hz / double(rising.back() - rising.front());
}

// Writes a register of the card through its index and data ports, as a program does.
void WriteCard(pc::Machine& machine, uint8_t reg, uint8_t value) {
  machine.Bus().Out8(pc::kAdLibIndexPort, reg);
  machine.Bus().Out8(pc::kAdLibDataPort, value);
}

// Plays one held note on voice 0 through the card's ports: a plain sine carrier.
void KeyOnSine(pc::Machine& machine, uint16_t fnumber, uint8_t block) {
  WriteCard(machine, 0x20, 0x21);  // modulator: sustaining, multiplier 1
  WriteCard(machine, 0x23, 0x21);  // carrier: sustaining, multiplier 1
  WriteCard(machine, 0x40, 0x3F);  // modulator silent: no modulation
  WriteCard(machine, 0x43, 0x00);  // carrier loudest
  WriteCard(machine, 0x60, 0xF0);
  WriteCard(machine, 0x63, 0xF0);  // instant attack, no decay
  WriteCard(machine, 0x80, 0x0F);
  WriteCard(machine, 0x83, 0x0F);
  WriteCard(machine, 0xC0, 0x00);
  WriteCard(machine, 0xA0, uint8_t(fnumber));
  WriteCard(machine, 0xB0, uint8_t(0x20 | block << 2 | fnumber >> 8));
}

// ---------------------------------------------------------------------------------------------
// Resampler

struct RateCase {
  int inHz;
  int outHz;
};

class ResamplerRates : public testing::TestWithParam<RateCase> {};

TEST_P(ResamplerRates, KeepsPitchAndLevelOfAnAudibleTone) {
  const auto [inHz, outHz] = GetParam();
  pc::Resampler resampler(inHz, outHz);
  constexpr double kToneHz = 1000.0;
  constexpr double kAmplitude = 10000.0;
  std::vector<float> in(static_cast<size_t>(inHz));  // one second
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = float(kAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * double(i) / inHz));
  }
  resampler.Push(in.data(), in.size());
  std::vector<int16_t> out(resampler.Available());
  ASSERT_EQ(resampler.Pull(out.data(), out.size()), out.size());
  // All but the last half kernel of the second comes out.
  EXPECT_NEAR(double(out.size()), double(outHz), double(pc::Resampler::kTaps) * outHz / inHz);
  const size_t skip = size_t(outHz / 10);
  EXPECT_NEAR(MeasuredHz(out, skip, out.size(), outHz), kToneHz, 0.5);
  EXPECT_NEAR(Rms(out, skip, out.size()), kAmplitude / std::sqrt(2.0), kAmplitude * 0.005);
}

class DownRates : public testing::TestWithParam<RateCase> {};

TEST_P(DownRates, RemoveToneAboveTheOutputsNyquistFrequency) {
  const auto [inHz, outHz] = GetParam();
  pc::Resampler resampler(inHz, outHz);
  // Just below the input's Nyquist frequency: would fold to a loud low tone unfiltered.
  const double toneHz = 0.49 * inHz;
  std::vector<float> in(static_cast<size_t>(inHz));
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = float(10000.0 * std::sin(2.0 * std::numbers::pi * toneHz * double(i) / inHz));
  }
  resampler.Push(in.data(), in.size());
  std::vector<int16_t> out(resampler.Available());
  resampler.Pull(out.data(), out.size());
  // Better than 60 dB down.
  EXPECT_LT(Rms(out, size_t(outHz / 10), out.size()), 7.0);
}

INSTANTIATE_TEST_SUITE_P(DeviceRates, ResamplerRates,
                         testing::Values(RateCase{pc::kOplHz, 48000}, RateCase{pc::kOplHz, 44100},
                                         RateCase{pc::kOplHz, 22050}, RateCase{pc::kOplHz, 96000}));
INSTANTIATE_TEST_SUITE_P(DeviceRates, DownRates,
                         testing::Values(RateCase{pc::kOplHz, 48000}, RateCase{pc::kOplHz, 44100},
                                         RateCase{pc::kOplHz, 22050}));

TEST(Resampler, OutputNeverDriftsAgainstTheInput) {
  pc::Resampler resampler(pc::kOplHz, 44100);
  std::vector<float> block(777, 0.0f);
  std::vector<int16_t> out(2000);
  uint64_t pushed = 0;
  for (int i = 0; i < 5000; ++i) {
    resampler.Push(block.data(), block.size());
    pushed += block.size();
    while (resampler.Pull(out.data(), out.size()) > 0) {
    }
  }
  // Frame j sits at input time j * in / out; only the kernel's lookahead is missing.
  const uint64_t expected = pushed * 44100 / pc::kOplHz;
  EXPECT_LE(resampler.FramesOut(), expected);
  EXPECT_GE(resampler.FramesOut() + pc::Resampler::kTaps, expected);
}

TEST(Resampler, InputNeededForGivesExactlyEnough) {
  pc::Resampler resampler(pc::kOplHz, 48000);
  std::vector<float> in(4096, 0.0f);
  for (size_t frames : {1u, 511u, 512u, 1024u, 3u}) {
    const size_t need = resampler.InputNeededFor(frames);
    if (need > 0) {
      // One sample fewer is not enough.
      pc::Resampler shortOfOne = resampler;
      shortOfOne.Push(in.data(), need - 1);
      EXPECT_LT(shortOfOne.Available(), frames);
      EXPECT_EQ(shortOfOne.InputNeededFor(frames), 1u);
    }
    resampler.Push(in.data(), need);
    EXPECT_GE(resampler.Available(), frames);
    EXPECT_EQ(resampler.InputNeededFor(frames), 0u);
    if (need > 0) {
      EXPECT_LT(resampler.Available() - frames, 2u);
    }
    std::vector<int16_t> out(frames);
    EXPECT_EQ(resampler.Pull(out.data(), frames), frames);
  }
}

// The resampler's samples, bit for bit, as they were first made: a speed-up must not change
// one of them. Loud noise (clipped at times) pulled in blocks of odd sizes, hashed per rate.
TEST(Resampler, GivesTheSamplesItAlwaysGave) {
  const std::pair<int, uint64_t> cases[] = {{48000, 10154769180050357922ull},
                                            {44100, 18017301873631578404ull},
                                            {22050, 13781249852213088905ull},
                                            {96000, 12107045874602756431ull}};
  for (const auto& [outHz, expected] : cases) {
    SCOPED_TRACE(outHz);
    pc::Resampler resampler(pc::kOplHz, outHz);
    uint32_t state = 1;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the samples' bytes
    std::vector<float> in(1000);
    std::vector<int16_t> out(1500);
    for (int block = 0; block < 300; ++block) {
      for (float& sample : in) {
        state = state * 1664525u + 1013904223u;
        sample = float(int32_t(state >> 8) % 90000 - 45000) * 0.75f + 0.5f;
      }
      resampler.Push(in.data(), in.size());
      const size_t got = resampler.Pull(out.data(), size_t(block % 7) * 150 + 1);
      for (size_t i = 0; i < got; ++i) {
        for (const uint8_t byte : {uint8_t(out[i]), uint8_t(uint16_t(out[i]) >> 8)}) {
          hash = (hash ^ byte) * 1099511628211ull;
        }
      }
    }
    EXPECT_EQ(hash, expected);
  }
}

// ---------------------------------------------------------------------------------------------
// AdLib card

TEST(AdLibCard, StatusPortShowsTheTimersAsADetectionRoutineExpects) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  WriteCard(machine, 0x04, 0x60);  // mask both timers
  WriteCard(machine, 0x04, 0x80);  // reset the flags
  EXPECT_EQ(machine.Bus().In8(pc::kAdLibIndexPort) & 0xE0, 0x00);
  WriteCard(machine, 0x02, 0xFF);  // timer 1 overflows after one count of 80 us
  WriteCard(machine, 0x04, 0x21);  // start timer 1, timer 2 masked
  EXPECT_EQ(machine.Bus().In8(pc::kAdLibIndexPort) & 0xE0, 0x00);
  machine.Clock().Advance(pc::MicrosecondsToDots(100));
  EXPECT_EQ(machine.Bus().In8(pc::kAdLibIndexPort) & 0xE0, 0xC0);
  WriteCard(machine, 0x04, 0x60);
  WriteCard(machine, 0x04, 0x80);
  EXPECT_EQ(machine.Bus().In8(pc::kAdLibIndexPort) & 0xE0, 0x00);
  EXPECT_EQ(machine.Bus().In8(pc::kAdLibIndexPort) & 0x06, 0x06) << "an OPL2, not an OPL3";
}

TEST(AdLibCard, TimerTwoCountsInSteps320Microseconds) {
  pc::OplTimers timers;
  timers.Write(0x03, 0xFE, 0);  // two counts: 640 us
  timers.Write(0x04, 0x42, 0);  // start timer 2, timer 1 masked
  EXPECT_EQ(timers.Status(pc::MicrosecondsToDots(600)) & 0xE0, 0x00);
  EXPECT_EQ(timers.Status(pc::MicrosecondsToDots(700)) & 0xE0, 0xA0);
}

TEST(AdLibCard, ANoteWrittenThroughThePortsSoundsAtItsPitch) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  const pc::Dots start = machine.Clock().Now();
  KeyOnSine(machine, 577, 4);  // 577 * 49716 / 2^16 = 437.7 Hz
  machine.Clock().Advance(pc::MillisecondsToDots(500));
  sound.Finish();
  const auto& out = sound.Captured();
  const size_t from = FrameAt(start + pc::MillisecondsToDots(20));
  EXPECT_NEAR(MeasuredHz(out, from, out.size(), kDeviceHz), 577.0 * pc::kOplHz / 65536.0, 0.5);
  EXPECT_GT(Rms(out, from, out.size()), 1000.0);
  EXPECT_EQ(sound.Card().Register(0xB0), 0x32);
}

TEST(AdLibCard, ANewCardIsSilent) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  machine.Clock().Advance(pc::MillisecondsToDots(200));
  sound.Finish();
  ASSERT_GT(sound.Captured().size(), 9000u);
  EXPECT_EQ(Peak(sound.Captured(), 0, sound.Captured().size()), 0);
}

// ---------------------------------------------------------------------------------------------
// Speaker

TEST(Speaker, ToneOf2000HzFor75MsIsHeardAtThatPitchForThatLong) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  units::Console console(machine);
  machine.Clock().Advance(pc::MillisecondsToDots(10));
  console.ToneOn(2000);
  console.WaitMs(75);
  console.ToneOff();
  machine.Clock().Advance(pc::MillisecondsToDots(30));
  sound.Finish();
  const auto& out = sound.Captured();
  const size_t first = FirstLoud(out);
  const size_t last = LastLoud(out);
  ASSERT_LT(first, last);
  EXPECT_NEAR(double(last - first) * 1000.0 / kDeviceHz, 75.0, 1.5);
  // The PIT divides 1193182 Hz by 1193181 / 2000 = 596: 2001.98 Hz.
  // Counted inside the tone, away from the filter's ringing at its two edges.
  const size_t edge = kDeviceHz / 500;
  EXPECT_NEAR(MeasuredHz(out, first + edge, last - edge, kDeviceHz), 1193182.0 / 596.0, 1.0);
  EXPECT_LE(Peak(out, 0, out.size()), int(pc::SoundSystem::kSpeakerAmplitude * 1.25));
}

TEST(Speaker, ToneOf18HzOrLessGivesNothing) {
  for (uint16_t hz : {uint16_t(0), uint16_t(1), uint16_t(17), uint16_t(18)}) {
    pc::Machine machine;
    pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
    units::Console console(machine);
    console.ToneOn(hz);
    console.WaitMs(200);
    console.ToneOff();
    sound.Finish();
    ASSERT_GT(sound.Captured().size(), 9000u);
    EXPECT_EQ(Peak(sound.Captured(), 0, sound.Captured().size()), 0) << hz << " Hz";
  }
}

TEST(Speaker, AndCardTogetherDoNotClip) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  // Nine voices, both operators heard at full level, all on one pitch: the card at its loudest.
  constexpr uint8_t kOps[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  for (int v = 0; v < 9; ++v) {
    for (uint8_t op : {kOps[v], uint8_t(kOps[v] + 3)}) {
      WriteCard(machine, uint8_t(0x20 + op), 0x21);
      WriteCard(machine, uint8_t(0x40 + op), 0x00);
      WriteCard(machine, uint8_t(0x60 + op), 0xF0);
      WriteCard(machine, uint8_t(0x80 + op), 0x0F);
      WriteCard(machine, uint8_t(0xE0 + op), 0x01);
    }
    WriteCard(machine, uint8_t(0xC0 + v), 0x01);
  }
  WriteCard(machine, 0x01, 0x20);
  for (int v = 0; v < 9; ++v) {
    WriteCard(machine, uint8_t(0xA0 + v), 0x41);
    WriteCard(machine, uint8_t(0xB0 + v), 0x26);
  }
  pc::ProgramSpeakerTone(machine.Bus(), 0x0254);
  machine.Bus().Out8(pc::kSpeakerGatePort, 0x03);
  machine.Clock().Advance(pc::MillisecondsToDots(300));
  sound.Finish();
  const auto& out = sound.Captured();
  const int peak = Peak(out, 0, out.size());
  EXPECT_GT(peak, 20000);
  EXPECT_LT(peak, 32767);
}

// ---------------------------------------------------------------------------------------------
// Real time: the device pulls, the sound thread runs the tick

TEST(RealTime, TicksRunAtTheirExactSamplePositions) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kRealTime);
  std::vector<int64_t> tickedAt;
  machine.Timer().SetHook([&] { tickedAt.push_back(sound.ChipPosition()); });
  // The machine no longer fires the tick itself.
  machine.Clock().Advance(pc::MillisecondsToDots(500));
  EXPECT_TRUE(tickedAt.empty());
  std::vector<int16_t> out(512);
  for (int i = 0; i < 10 * kDeviceHz / 512; ++i) sound.Render(out.data(), 512);
  ASSERT_GE(tickedAt.size(), 180u);
  for (size_t k = 0; k < tickedAt.size(); ++k) {
    ASSERT_EQ(tickedAt[k], pc::SoundSystem::TickChipSample(int64_t(k) + 1)) << "tick " << k + 1;
  }
  EXPECT_EQ(machine.Timer().Count(), tickedAt.size());
}

TEST(RealTime, AWriteFromTheProgramIsHeardWithin50Ms) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kRealTime);
  constexpr int kChunk = 512;
  std::vector<int16_t> out(kChunk);
  std::vector<int16_t> all;
  for (int i = 0; i < 20; ++i) {
    sound.Render(out.data(), kChunk);
    all.insert(all.end(), out.begin(), out.end());
  }
  const size_t writtenAt = all.size();
  KeyOnSine(machine, 577, 4);
  for (int i = 0; i < 20; ++i) {
    sound.Render(out.data(), kChunk);
    all.insert(all.end(), out.begin(), out.end());
  }
  const size_t heardAt = FirstLoud(all, writtenAt);
  EXPECT_EQ(Peak(all, 0, writtenAt), 0);
  EXPECT_LE(double(heardAt - writtenAt) / kDeviceHz, 0.050);
}

TEST(RealTime, KeepsTheSpacingOfProgramEvents) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kRealTime);
  units::Console console(machine);
  constexpr int kChunk = 480;  // 10 ms
  std::vector<int16_t> out(kChunk);
  std::vector<int16_t> all;
  const auto renderMs = [&](int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      sound.Render(out.data(), kChunk);
      all.insert(all.end(), out.begin(), out.end());
    }
  };
  renderMs(50);
  // Paced to the host clock, the program runs up to a frame ahead of the device, then sleeps
  // until the device has caught up.
  const double startMs = 50.0;
  const auto catchUp = [&] {
    while (double(all.size()) * 1000.0 / kDeviceHz <
           startMs + pc::DotsToSeconds(machine.Clock().Now()) * 1000.0) {
      renderMs(10);
    }
  };
  console.ToneOn(1000);
  for (int frame = 0; frame < 5; ++frame) {
    console.WaitMs(15);
    catchUp();
  }
  console.ToneOff();
  catchUp();
  renderMs(150);
  const size_t first = FirstLoud(all);
  const size_t last = LastLoud(all);
  ASSERT_LT(first, last);
  EXPECT_NEAR(double(last - first) * 1000.0 / kDeviceHz, 75.0, 1.5);
}

TEST(RealTime, ProgramAndSoundThreadRunTogether) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kRealTime);
  std::atomic<int> ticks{0};
  std::atomic<bool> stop{false};
  std::thread device([&] {
    std::vector<int16_t> out(256);
    while (!stop) sound.Render(out.data(), 256);
  });
  for (int i = 0; i < 200; ++i) {
    machine.Timer().SetHook([&] {
      ++ticks;
      machine.Bus().Out8(pc::kAdLibIndexPort, 0xB0);
      machine.Bus().Out8(pc::kAdLibDataPort, 0x00);
    });
    KeyOnSine(machine, uint16_t(400 + i), 4);
    machine.Bus().Out8(pc::kSpeakerGatePort, uint8_t(i & 3));
    std::this_thread::yield();
    machine.Timer().SetHook({});
  }
  stop = true;
  device.join();
  EXPECT_FALSE(machine.Timer().HookInstalled());
  EXPECT_GE(machine.Timer().Count(), uint64_t(ticks.load()));
}

}  // namespace
