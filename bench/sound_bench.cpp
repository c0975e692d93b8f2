// The sound thread's cost: the card, the speaker, mixing and resampling to the device rate,
// with the timer tick writing to the card as a player does, back to back ("realtime": seconds
// of sound per second of CPU) and paced as a device calls it. The goal is at most 3% of one
// core paced.
// The three OPL2 cores AdPlug carries are measured alone beside it (the choice is explained
// in pc/adlib.cpp).
#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "pc/adlib.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/resampler.h"
#include "pc/sound.h"

namespace {

constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Nine busy FM voices, as dense as a tune gets.
template <typename Write>
void SetUpVoices(Write&& write) {
  write(0x01, 0x20);
  for (int v = 0; v < 9; ++v) {
    const uint8_t m = kModulator[v];
    write(0x20 + m, 0x21);
    write(0x23 + m, 0x21);
    write(0x40 + m, 0x18);
    write(0x43 + m, 0x04);
    write(0x60 + m, 0xF3);
    write(0x63 + m, 0xF2);
    write(0x80 + m, 0x45);
    write(0x83 + m, 0x35);
    write(0xC0 + v, 0x06);
  }
}

template <typename Write>
void PlayTick(Write&& write, int tick) {
  for (int v = 0; v < 9; ++v) {
    const int fnumber = 363 + (tick * 37 + v * 59) % 323;
    write(0xB0 + v, 0x00);
    write(0xA0 + v, fnumber & 0xFF);
    write(0xB0 + v, 0x20 | (3 + v % 4) << 2 | fnumber >> 8);
  }
}

// A sound system in real time with nine busy voices, the speaker at 1 kHz and a player on the
// timer tick.
class BusySound {
 public:
  explicit BusySound(int deviceHz) : sound_(machine_, deviceHz, pc::SoundSystem::Mode::kRealTime) {
    const auto write = [this](int reg, int value) {
      machine_.Bus().Out8(pc::kAdLibIndexPort, uint8_t(reg));
      machine_.Bus().Out8(pc::kAdLibDataPort, uint8_t(value));
    };
    SetUpVoices(write);
    machine_.Timer().SetHook([this, write] { PlayTick(write, tick_++); });
    pc::ProgramSpeakerTone(machine_.Bus(), 0x04A9);
    machine_.Bus().Out8(pc::kSpeakerGatePort, 0x03);
  }
  void Render(int16_t* out, int frames) { sound_.Render(out, frames); }

 private:
  pc::Machine machine_;
  pc::SoundSystem sound_;
  int tick_ = 0;
};

constexpr int kCallbackFrames = 512;

void SoundThread(benchmark::State& state) {
  const int deviceHz = int(state.range(0));
  BusySound sound(deviceHz);
  std::vector<int16_t> out(kCallbackFrames);
  for (auto _ : state) {
    // One second of sound per iteration.
    for (int done = 0; done < deviceHz; done += kCallbackFrames) {
      sound.Render(out.data(), kCallbackFrames);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SoundThread)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The same, paced as a device calls it: one callback of 512 frames each 512 / 48000 s, the
// thread asleep in between. What a user pays is this thread's CPU time over the wall time,
// as "core_percent" (goal: at most 3).
void SoundThreadPaced(benchmark::State& state) {
  constexpr int kDeviceHz = 48000;
  BusySound sound(kDeviceHz);
  std::vector<int16_t> out(kCallbackFrames);
  const auto period = std::chrono::nanoseconds(int64_t(1e9) * kCallbackFrames / kDeviceHz);
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    // One second of sound per iteration, in real time.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    auto deadline = start;
    for (int done = 0; done < kDeviceHz; done += kCallbackFrames) {
      sound.Render(out.data(), kCallbackFrames);
      deadline += period;
      std::this_thread::sleep_until(deadline);
    }
    benchmark::DoNotOptimize(out.data());
    cpu += ThreadCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["core_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(SoundThreadPaced)->Iterations(5)->Unit(benchmark::kMillisecond);

void ResamplerOnly(benchmark::State& state) {
  pc::Resampler resampler(pc::kOplHz, 48000);
  std::vector<float> in(1024, 1000.0f);
  std::vector<int16_t> out(2048);
  for (auto _ : state) {
    for (int done = 0; done < pc::kOplHz; done += 1024) {
      resampler.Push(in.data(), in.size());
      resampler.Pull(out.data(), out.size());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ResamplerOnly)->Unit(benchmark::kMillisecond);

// One OPL core alone, a second of the same dense music at the chip's rate.
template <typename Chip>
void Emulator(benchmark::State& state, Chip& chip, int channels) {
  const auto write = [&chip](int reg, int value) { chip.write(reg, value); };
  SetUpVoices(write);
  const int perTick = int(int64_t{pc::kOplHz} * pc::kTimerDivisor / pc::kPitHz);
  std::vector<short> buffer(size_t(perTick) * 2);
  int tick = 0;
  for (auto _ : state) {
    for (int done = 0; done < pc::kOplHz; done += perTick) {
      PlayTick(write, tick++);
      chip.update(buffer.data(), perTick);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(channels == 2 ? "stereo" : "mono");
}

void NukedCore(benchmark::State& state) {
  CNemuopl chip(pc::kOplHz);
  Emulator(state, chip, 2);
}
void MameCore(benchmark::State& state) {
  CEmuopl chip(pc::kOplHz, true, false);
  chip.settype(Copl::TYPE_OPL2);
  Emulator(state, chip, 1);
}
void KenCore(benchmark::State& state) {
  CKemuopl chip(pc::kOplHz, true, false);
  Emulator(state, chip, 1);
}
BENCHMARK(NukedCore)->Unit(benchmark::kMillisecond);
BENCHMARK(MameCore)->Unit(benchmark::kMillisecond);
BENCHMARK(KenCore)->Unit(benchmark::kMillisecond);

}  // namespace
