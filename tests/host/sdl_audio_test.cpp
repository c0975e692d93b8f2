// Sound through SDL, heard through SDL's disk driver: it plays the device's output into a file
// in real time, so a test can read what a listener would have heard, to the last sample.
#include "host/window/sdl_audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "pc/pit.h"
#include "support/test_support.h"

namespace {

using namespace testing_support;

// Peaks of 1 ms windows at 48 kHz.
constexpr size_t kWindow = 48;
constexpr int kSilent = 100;
// How long a test lets the tone sound (150 ms), and a muted stretch that holds more than 100
// whole windows.
constexpr size_t kToneSamples = 150 * kWindow;
constexpr size_t kMutedSamples = 102 * kWindow;

class DiskAudio : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "heard.raw").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  std::vector<int16_t> Heard() const { return SamplesIn(dir_ / "heard.raw"); }
  // Waits until what the device has played satisfies `done`: the device's thread plays in its
  // own time, which a loaded machine stretches.
  bool WaitToHear(const std::function<bool(const std::vector<int16_t>&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done(Heard())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  TempDir dir_;
};

// A 1 kHz tone on the speaker, as a program would start it.
void SpeakerTone(pc::Machine& machine) {
  constexpr uint16_t kDivisor = 1193;  // about 1 kHz
  pc::ProgramSpeakerTone(machine.Bus(), kDivisor);
  machine.Bus().Out8(pc::kSpeakerGatePort, 0x03);
}

std::vector<int> WindowPeaks(const std::vector<int16_t>& samples) {
  std::vector<int> peaks;
  for (size_t from = 0; from + kWindow <= samples.size(); from += kWindow) {
    int peak = 0;
    for (size_t i = from; i < from + kWindow; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    peaks.push_back(peak);
  }
  return peaks;
}

// Where the sound, loud before `from`, falls silent: each window no louder than the one before,
// from the last loud window to the first silent one. The number of windows the fall took, or
// -1 when it never falls silent or rises on the way.
int FadeOutWindows(const std::vector<int>& peaks, size_t from, int loud) {
  size_t lastLoud = from;
  while (lastLoud < peaks.size() && peaks[lastLoud] >= loud) ++lastLoud;
  if (lastLoud == from) return -1;
  size_t silent = lastLoud;
  while (silent < peaks.size() && peaks[silent] > kSilent) {
    if (peaks[silent] > peaks[silent - 1]) return -1;
    ++silent;
  }
  if (silent == peaks.size()) return -1;
  return int(silent - lastLoud);
}

TEST_F(DiskAudio, TheEndOfTheRunFadesToSilenceInAFewMilliseconds) {
  pc::Machine machine;
  host::SdlAudio audio(machine);
  ASSERT_TRUE(audio.Open());
  ASSERT_EQ(audio.DeviceHz(), host::SdlAudio::kPreferredHz);
  SpeakerTone(machine);
  ASSERT_TRUE(WaitToHear([](const std::vector<int16_t>& heard) {
    const auto loud = FindLoud(heard, heard.begin());
    return heard.end() - loud > std::ptrdiff_t(kToneSamples);
  })) << "the tone was never heard";
  audio.Close();
  const std::vector<int16_t> heard = Heard();
  const std::vector<int> peaks = WindowPeaks(heard);
  ASSERT_GT(peaks.size(), 100u);
  const int loud = *std::max_element(peaks.begin(), peaks.end()) * 3 /
                   4;  // the level of a window varies by its phase
  ASSERT_GT(loud, 2000);
  // The tone is heard at full level until the end, then falls over 2 to 10 ms, and the
  // device's last buffers are silence.
  size_t firstLoud = 0;
  while (firstLoud < peaks.size() && peaks[firstLoud] < loud) ++firstLoud;
  size_t lastLoud = peaks.size();
  while (lastLoud > 0 && peaks[lastLoud - 1] < loud) --lastLoud;
  ASSERT_LT(firstLoud, lastLoud);
  const int fade = FadeOutWindows(peaks, lastLoud - 1, loud);
  EXPECT_GE(fade, 2) << "an abrupt end clicks";
  EXPECT_LE(fade, 10);
  const size_t trailing = size_t(host::SdlAudio::kCallbackFrames);
  ASSERT_GT(heard.size(), trailing);
  EXPECT_TRUE(std::all_of(heard.end() - std::ptrdiff_t(trailing), heard.end(),
                          [](int16_t s) { return s == 0; }));
}

TEST_F(DiskAudio, MutingFadesOutAndUnmutingFadesBackIn) {
  pc::Machine machine;
  host::SdlAudio audio(machine);
  ASSERT_TRUE(audio.Open());
  SpeakerTone(machine);
  // Each step waits for what the one before it should be heard to do.
  ASSERT_TRUE(WaitToHear([](const std::vector<int16_t>& heard) {
    return heard.end() - FindLoud(heard, heard.begin()) > std::ptrdiff_t(kToneSamples);
  })) << "the tone was never heard";
  audio.ToggleMute();
  EXPECT_TRUE(audio.Muted());
  ASSERT_TRUE(WaitToHear([](const std::vector<int16_t>& heard) {
    return FindSilence(heard, FindLoud(heard, heard.begin()), kMutedSamples) != heard.end();
  })) << "no muted stretch";
  audio.ToggleMute();
  EXPECT_FALSE(audio.Muted());
  ASSERT_TRUE(WaitToHear([](const std::vector<int16_t>& heard) {
    const auto silence = FindSilence(heard, FindLoud(heard, heard.begin()), kMutedSamples);
    return silence != heard.end() &&
           heard.end() - FindLoud(heard, silence) > std::ptrdiff_t(kToneSamples);
  })) << "not unmuted again";
  audio.Close();
  const std::vector<int> peaks = WindowPeaks(Heard());
  const int loud = *std::max_element(peaks.begin(), peaks.end()) * 3 /
                   4;  // the level of a window varies by its phase
  ASSERT_GT(loud, 2000);
  size_t firstLoud = 0;
  while (firstLoud < peaks.size() && peaks[firstLoud] < loud) ++firstLoud;
  ASSERT_LT(firstLoud, peaks.size());
  // Loud, a fade to a silence of about 150 ms, a fade back in to full level.
  const int fadeOut = FadeOutWindows(peaks, firstLoud, loud);
  EXPECT_GE(fadeOut, 2);
  EXPECT_LE(fadeOut, 10);
  size_t quiet = firstLoud;
  while (quiet < peaks.size() && peaks[quiet] > kSilent) ++quiet;
  size_t back = quiet;
  while (back < peaks.size() && peaks[back] <= kSilent) ++back;
  EXPECT_GT(back - quiet, 100u);
  size_t full = back;
  while (full < peaks.size() && peaks[full] < loud) {
    ASSERT_GE(peaks[full], peaks[full - 1]) << "the fade in rises steadily";
    ++full;
  }
  ASSERT_LT(full, peaks.size());
  EXPECT_GE(full - back, 2u);
  EXPECT_LE(full - back, 10u);
}

}  // namespace
