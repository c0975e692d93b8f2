// hscplay: renders an HSC-Tracker module to a 16-bit WAV through the same path the programs
// use (the music wrapper, ports 388h/389h, the emulated card, the mixer and the resampler), so
// a composer can listen while writing.
//
//   hscplay MODULE.hsc OUT.wav [--seconds S] [--fade-at S] [--rate HZ]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/common/wav_writer.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "pc/sound.h"
#include "units/console.h"
#include "units/music.h"

namespace {

constexpr double kDefaultSeconds = 60.0;
constexpr int kDefaultHz = 48000;

struct Options {
  std::string module;
  std::string wav;
  double seconds = kDefaultSeconds;
  // A negative value means no fade was asked for. Parse rejects negative numbers, so the command
  // line can't produce this value by accident.
  double fadeAt = -1.0;
  int rateHz = kDefaultHz;
};

// Returns 2 so that main can pass it on as the exit status, distinct from the 1 used for file and
// module failures.
int Usage() {
  std::fprintf(stderr,
               "usage: hscplay MODULE.hsc OUT.wav [--seconds S] [--fade-at S] [--rate HZ]\n"
               "  --seconds S   length of the rendering (default 60)\n"
               "  --fade-at S   start the wrapper's fade at second S\n"
               "  --rate HZ     sample rate of the WAV (default 48000)\n");
  return 2;
}

// Options and the two paths may come in any order, and a repeated option keeps its last value.
// False means the caller should print the usage text; options may be partly filled by then.
bool Parse(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      if (i + 1 >= argc) return false;
      const char* value = argv[++i];
      char* end = nullptr;
      const double number = std::strtod(value, &end);
      // The whole argument must be a number: "60" passes, while "60s" stops at the "s" and an
      // empty string converts nothing, so both fail.
      if (end == value || *end != '\0' || number < 0) return false;
      if (arg == "--seconds")
        options.seconds = number;
      else if (arg == "--fade-at")
        options.fadeAt = number;
      else if (arg == "--rate")
        options.rateHz = int(number);
      else
        return false;
    } else {
      positional.push_back(arg);
    }
  }
  // The rate is checked after the cast to int has dropped any fraction, so 44100.9 counts as
  // 44100.
  if (positional.size() != 2 || options.rateHz < 8000 || options.rateHz > 192000) return false;
  options.module = positional[0];
  options.wav = positional[1];
  return true;
}

// Gives an absolute position on the machine's clock, not a duration to add to the current time.
pc::Dots SecondsToDots(double seconds) {
  return pc::Dots(seconds * double(pc::kDotClockHz));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) return Usage();
  std::ifstream in(options.module, std::ios::binary);
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  // A file that can't be opened ends here. An empty one goes on and reaches MusicStart with size
  // zero.
  if (!in && !in.eof()) {
    std::fprintf(stderr, "hscplay: cannot read %s\n", options.module.c_str());
    return 1;
  }
  host::WavWriter wav;
  if (!wav.Open(options.wav, options.rateHz)) {
    std::fprintf(stderr, "hscplay: cannot write %s\n", options.wav.c_str());
    return 1;
  }

  pc::Machine machine;
  pc::SoundSystem sound(machine, options.rateHz, pc::SoundSystem::Mode::kHeadless);
  // The sink holds a reference to wav, which is declared before sound and so outlives it.
  sound.SetSink([&wav](const int16_t* frames, size_t count) { wav.Write(frames, count); });
  bool loaded = false;
  pc::RunProgram(machine, [&](pc::Machine& m) {
    units::Console console(m);
    units::MusicPlayer player(m, console);
    player.MusicStart(module.data(), module.size());
    // Whether the player is running after MusicStart decides if the module was accepted; the flag
    // carries that out of the lambda.
    loaded = player.Playing();
    if (!loaded) return;
    // A fade at or past the end is ignored. With --seconds 60 --fade-at 50, the clock runs to 50,
    // the fade starts, and 10 seconds remain for it.
    if (options.fadeAt >= 0 && options.fadeAt < options.seconds) {
      m.Clock().AdvanceTo(SecondsToDots(options.fadeAt));
      player.MusicFade();
    }
    m.Clock().AdvanceTo(SecondsToDots(options.seconds));
    player.MusicStop();
  });
  // Must precede Close, since frames delivered to the sink still go into wav.
  sound.Finish();
  if (!wav.Close()) {
    std::fprintf(stderr, "hscplay: cannot write %s\n", options.wav.c_str());
    return 1;
  }
  // Tested only after the WAV is closed, so a rejected module still leaves an output file behind.
  if (!loaded) {
    std::fprintf(stderr, "hscplay: %s is not an HSC module the player accepts\n",
                 options.module.c_str());
    return 1;
  }
  return 0;
}
