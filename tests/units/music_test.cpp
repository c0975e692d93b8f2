// The music wrapper with the two modules: loading, the sound it makes, the fade, the stop,
// the tick handler it borrows and gives back on every way out, and its banner.
#include "units/music.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "enlist/music_module.h"
#include "host/common/wav_writer.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"
#include "pc/sound.h"
#include "support/test_support.h"
#include "tessera/music_module.h"
#include "units/console.h"

namespace {

constexpr int kDeviceHz = 48000;
// The file starts with 128 instruments of 12 bytes, 1536 in all, followed by 51 order bytes; the
// patterns begin at byte 1587.
constexpr size_t kHeaderBytes = 1536 + 51;
// 64 rows of nine voices, two bytes for each voice.
constexpr size_t kPatternBytes = 1152;
constexpr size_t kOrderOffset = 1536;
// A keyed-off chip is not quite zero: an operator at full attenuation still gives -1 on the
// negative half of its wave (the output is the one's complement), as the real chip does.
// Eighteen operators of one step each, through the mixer and the filter, stay below 16:
// silence here means no more than that, 66 dB below full scale.
constexpr int kChipIdleNoise = 16;

using Module = std::span<const uint8_t>;
// The spans only point at the compiled-in arrays, so passing a module around copies no music.
const Module kTessera{tessera::MusicModule.data(), tessera::MusicModule.size()};
const Module kEnlist{enlist::MusicModule.data(), enlist::MusicModule.size()};

// Multiplying before dividing keeps the fraction of a second; the result is rounded down to a
// whole sample.
size_t FrameAt(pc::Dots dots) {
  return size_t(dots * kDeviceHz / pc::kDotClockHz);
}
pc::Dots Seconds(double s) {
  return pc::Dots(s * double(pc::kDotClockHz));
}

// The first tick strictly after `when`, and where tick k starts.
int64_t NextTickAfter(pc::Dots when) {
  // The division gives a tick number rounded down, and the loop then steps past `when`. A time
  // exactly on a tick therefore yields the following one, since that tick has already had its
  // turn.
  int64_t k = when * pc::kPitHz / (pc::kTimerDivisor * pc::kDotClockHz);
  while (pc::TimerTickDots(k) <= when) ++k;
  return k;
}

// The end is cut to the samples there are, and an empty range gives 0 instead of a division by
// zero.
double Rms(const std::vector<int16_t>& x, size_t from, size_t to) {
  double sum = 0.0;
  to = std::min(to, x.size());
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Samples are widened before the absolute value, so -32768 becomes 32768. An empty range gives 0,
// which would meet a silence limit too, so a caller has to know that its range holds samples.
int Peak(const std::vector<int16_t>& x, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::abs(int(x[i])));
  return peak;
}

// Energy in a few bands (Goertzel), in dB: a coarse picture of what sounds in a window.
std::vector<double> BandLevels(const std::vector<int16_t>& x, size_t from, size_t to) {
  std::vector<double> levels;
  // Thirteen bands, each 1.5 times the one before: 60, 90, 135 and so on up to about 7785 Hz.
  for (double hz = 60.0; hz < 8000.0; hz *= 1.5) {
    const double w = 2.0 * std::numbers::pi * hz / kDeviceHz;
    double s1 = 0.0;
    double s2 = 0.0;
    // The end is not clamped here, so the caller must keep the range inside the samples.
    for (size_t i = from; i < to; ++i) {
      const double s0 = double(x[i]) + 2.0 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The two last filter states give the band's power without a full transform. Adding 1 before
    // the logarithm makes digital silence 0 dB instead of minus infinity.
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    levels.push_back(10.0 * std::log10(power + 1.0));
  }
  return levels;
}

// One virtual PC with the headless sound path, the console and the wrapper.
struct Rig {
  // The command line is set before the wrapper exists, because the wrapper decides on its banner
  // while it is being constructed.
  explicit Rig(std::string_view arguments = {}) {
    machine.DosServices().SetCommandLine("C:\\TESSERA.EXE", arguments);
  }
  void Start(Module module) { player().MusicStart(module.data(), module.size()); }
  // Built at the first use, after the constructor has set the arguments. Later calls give the same
  // player, so a second start meets the state left by the first.
  units::MusicPlayer& player() {
    if (!player_) player_ = std::make_unique<units::MusicPlayer>(machine, console);
    return *player_;
  }
  // Capturing has to be finished before the samples are read. The reference points into the sound
  // system and lasts as long as the rig.
  const std::vector<int16_t>& Output() {
    sound.Finish();
    return sound.Captured();
  }

  // The order of the members matters: the sound and the console are built on the machine, and the
  // wrapper on both machine and console. Destruction runs backwards, so the wrapper goes while
  // everything it uses is still there.
  pc::Machine machine;
  pc::SoundSystem sound{machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless};
  units::Console console{machine};
  std::unique_ptr<units::MusicPlayer> player_;
};

// Counts the AdLib writes that reach the bus.
class PortSpy : public pc::SoundPorts {
 public:
  // Writes are counted and go no further, so a test with the spy needs no sound card.
  void AdLibWrite(pc::Dots, uint16_t, uint8_t) override { ++writes; }
  int writes = 0;
};

// ---------------------------------------------------------------------------------------------
// The modules

struct ModuleCase {
  const char* name;
  Module bytes;
  size_t patterns;
  // The order may be longer than the list of patterns: five entries over four patterns mean that
  // at least one is repeated.
  size_t orderEntries;
};

const ModuleCase kModules[] = {
    {"tessera", kTessera, 13, 13},
    {"enlist", kEnlist, 4, 5},
};

class Modules : public testing::TestWithParam<ModuleCase> {};

TEST_P(Modules, HaveTheirSizeAndLayout) {
  const ModuleCase& m = GetParam();
  // This gives 1587 + 13 * 1152 = 16563 bytes for tessera and 1587 + 4 * 1152 = 6195 for enlist.
  // The size is asserted first because the loops below index into the header.
  ASSERT_EQ(m.bytes.size(), kHeaderBytes + m.patterns * kPatternBytes);
  for (size_t i = 0; i < 51; ++i) {
    const uint8_t entry = m.bytes[kOrderOffset + i];
    if (i < m.orderEntries) {
      // An entry must name a pattern that exists; with four patterns that is 0 to 3.
      EXPECT_LT(entry, m.patterns) << "order entry " << i;
    } else {
      EXPECT_EQ(entry, 0xFF) << "order entry " << i;
    }
  }
  // Nothing the player reads differently from the tracker: no fine-tune.
  for (size_t i = 0; i < 128; ++i) EXPECT_EQ(m.bytes[12 * i + 11], 0) << "instrument " << i;
}

TEST_P(Modules, LoadAndPlay) {
  Rig rig;
  rig.Start(GetParam().bytes);
  // The wrapper's own state and the machine's hook are checked separately, since the music moves
  // on only while its handler sits on the timer tick.
  EXPECT_TRUE(rig.player().Playing());
  EXPECT_TRUE(rig.machine.Timer().HookInstalled());
}

TEST_P(Modules, SoundIsNotSilentAndChangesOverTime) {
  Rig rig;
  rig.Start(GetParam().bytes);
  rig.machine.Clock().AdvanceTo(Seconds(16.0));
  const auto& out = rig.Output();
  constexpr size_t kWindow = kDeviceHz / 2;
  std::vector<std::vector<double>> bands;
  // The first half second is left out as the start of the piece. Only whole windows are taken,
  // which keeps BandLevels inside the samples; 16 seconds make about 31 of them.
  for (size_t from = kWindow; from + kWindow <= out.size(); from += kWindow) {
    EXPECT_GT(Rms(out, from, from + kWindow), 300.0) << "window at " << from;
    bands.push_back(BandLevels(out, from, from + kWindow));
  }
  // Consecutive half seconds differ by more than 3 dB on average over the bands.
  int changes = 0;
  // Each window is compared with the one before, band by band, so a held chord counts as no change
  // even when it is loud.
  for (size_t i = 1; i < bands.size(); ++i) {
    double difference = 0.0;
    for (size_t b = 0; b < bands[i].size(); ++b)
      difference += std::abs(bands[i][b] - bands[i - 1][b]);
    if (difference / double(bands[i].size()) > 3.0) ++changes;
  }
  // With 31 windows there are 30 comparisons, and 31 * 3 / 4 = 23 of them must show a change; the
  // rest may hold a sound.
  EXPECT_GE(changes, int(bands.size()) * 3 / 4);
  EXPECT_LT(Peak(out, 0, out.size()), 32767) << "clipped";
}

TEST_P(Modules, FadeFallsAndIsSilentFromThe63rdTick) {
  Rig rig;
  rig.Start(GetParam().bytes);
  rig.machine.Clock().AdvanceTo(Seconds(9.0));
  const pc::Dots fadeAt = rig.machine.Clock().Now();
  rig.player().MusicFade();
  // The fade advances on timer ticks, not from the moment of the call, so the measurements start
  // from the first tick after it.
  const int64_t first = NextTickAfter(fadeAt);
  rig.machine.Clock().AdvanceTo(Seconds(18.0));
  const auto& out = rig.Output();
  // n counts from 0 here, so tickFrame(62) is where the 63rd tick begins.
  const auto tickFrame = [first](int64_t n) { return FrameAt(pc::TimerTickDots(first + n)); };
  // Ten ticks at a time the level falls by about 7.5 dB.
  double before = Rms(out, FrameAt(fadeAt) - kDeviceHz / 2, FrameAt(fadeAt));
  for (int64_t n = 10; n <= 50; n += 10) {
    const double level = Rms(out, tickFrame(n - 10), tickFrame(n));
    // A drop of 7.5 dB would leave a factor of about 0.42. The limit of 0.9 is looser because the
    // music under the fade gets louder and softer too.
    EXPECT_LT(level, before * 0.9) << "ticks " << n - 10 << "-" << n;
    before = level;
  }
  // The 63rd tick after the fade began is the last step: silence, a release of a few
  // samples later, and it stays while the player runs on.
  const size_t silentFrom = tickFrame(62) + kDeviceHz / 500;
  EXPECT_GT(Peak(out, tickFrame(0), tickFrame(20)), 0);
  EXPECT_LE(Peak(out, silentFrom, out.size()), kChipIdleNoise);
  // The peak of an empty range is 0, so this proves that more than four seconds of output stand
  // behind the silence. The fade takes about 3.5 of the nine seconds rendered after it began.
  EXPECT_GT(out.size(), silentFrom + 4 * kDeviceHz);
  // A finished fade is not a stop: the handler stays until MusicStop.
  EXPECT_TRUE(rig.machine.Timer().HookInstalled());
}

TEST_P(Modules, StopSilencesAtOnceAndGivesThePreviousHandlerBack) {
  Rig rig;
  int previousTicks = 0;
  // The counting handler has to be there before the start, which is when the player takes over the
  // tick and remembers whose it was.
  rig.machine.Timer().SetHook([&previousTicks] { ++previousTicks; });
  rig.Start(GetParam().bytes);
  rig.machine.Clock().AdvanceTo(Seconds(4.0));
  EXPECT_EQ(previousTicks, 0) << "the player's tick does not chain to the old one";
  const pc::Dots stopAt = rig.machine.Clock().Now();
  rig.player().MusicStop();
  EXPECT_FALSE(rig.player().Playing());
  rig.machine.Clock().AdvanceTo(Seconds(6.0));
  // Two seconds at about 18.2 ticks each are 36.4; where the stop falls between two ticks decides
  // the odd one.
  EXPECT_NEAR(previousTicks, 36, 1);
  const auto& out = rig.Output();
  // The tenth of a second before the stop must sound, or the silence after it would prove nothing.
  // The check behind the stop leaves 96 samples, 2 ms, for the notes to die away.
  EXPECT_GT(Peak(out, FrameAt(stopAt) - kDeviceHz / 10, FrameAt(stopAt)), 0);
  EXPECT_LE(Peak(out, FrameAt(stopAt) + kDeviceHz / 500, out.size()), kChipIdleNoise);
}

INSTANTIATE_TEST_SUITE_P(Both, Modules, testing::ValuesIn(kModules),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Start and stop

TEST(MusicPlayer, StopWithoutStartDoesNothing) {
  pc::Machine machine;
  PortSpy spy;
  // The spy is connected before the wrapper is built, so writes made by its constructor would
  // count as well.
  machine.Bus().SetSoundPorts(&spy);
  int ticks = 0;
  machine.Timer().SetHook([&ticks] { ++ticks; });
  units::Console console(machine);
  units::MusicPlayer player(machine, console);
  player.MusicStop();
  player.MusicFade();
  player.MusicStop();
  EXPECT_EQ(spy.writes, 0);
  machine.Clock().Advance(Seconds(1.0));
  // One second holds 18 whole ticks, all of them still going to the handler set above.
  EXPECT_EQ(ticks, 18);
  // Stopped already: a second stop does nothing either.
  player.MusicStart(kEnlist.data(), kEnlist.size());
  player.MusicStop();
  const int writes = spy.writes;
  player.MusicStop();
  EXPECT_EQ(spy.writes, writes);
  // The machine was declared before the spy and so outlives it; its bus must not keep the pointer.
  machine.Bus().SetSoundPorts(nullptr);
}

TEST(MusicPlayer, StartWhilePlayingStopsTheFirst) {
  Rig rig;
  int previousTicks = 0;
  rig.machine.Timer().SetHook([&previousTicks] { ++previousTicks; });
  rig.Start(kTessera);
  rig.machine.Clock().AdvanceTo(Seconds(2.0));
  // No clock time passes between this start and the register check, so the value comes from the
  // start itself and not from a later tick.
  rig.Start(kEnlist);
  // enlist's voice 0 connection byte (instrument 0, byte 8) is on the chip now.
  EXPECT_EQ(rig.sound.Card().Register(0xC0), kEnlist[8]);
  // Without this difference the register could not tell the second module from the first.
  EXPECT_NE(kEnlist[8], kTessera[8]);
  rig.machine.Clock().AdvanceTo(Seconds(4.0));
  // The counting handler stays out through both modules. Had the second start remembered the first
  // one's tick as the handler to restore, the count would still be 0 after the stop.
  EXPECT_EQ(previousTicks, 0);
  rig.player().MusicStop();
  EXPECT_TRUE(rig.machine.Timer().HookInstalled()) << "the counting handler";
  rig.machine.Clock().AdvanceTo(Seconds(5.0));
  // The handler from before the first start is back, not the first module's tick.
  EXPECT_NEAR(previousTicks, 18, 1);
}

TEST(MusicPlayer, RefusesWhatIsNotAModule) {
  Rig rig;
  // One byte less than the smallest module: 1587 for the header and 1152 for a single pattern make
  // 2739.
  const std::vector<uint8_t> tooShort(2738, 0);
  rig.player().MusicStart(tooShort.data(), tooShort.size());
  EXPECT_FALSE(rig.player().Playing());
  EXPECT_FALSE(rig.machine.Timer().HookInstalled());
}

// A module of one pattern whose voice 0 holds a note with key-scale bits on both operators.
std::vector<uint8_t> KeyScaledModule() {
  std::vector<uint8_t> m(kHeaderBytes + kPatternBytes, 0);
  // Byte 2 is the carrier's level, key-scale bits 01 with attenuation 10h; byte 3 is the
  // modulator's, bits 10 with 20h. Byte 8 is 0 for an FM voice, where only the carrier is heard.
  const uint8_t instrument[12] = {0x21, 0x21, 0x50, 0xA0, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0, 0, 0};
  std::copy(std::begin(instrument), std::end(instrument), m.begin());
  // The whole order becomes end markers first and entry 0 is set afterwards; the other way round
  // the fill would wipe it out.
  std::fill(m.begin() + kOrderOffset, m.begin() + kHeaderBytes, 0xFF);
  m[kOrderOffset] = 0x00;
  // The rest of the pattern is zero, with no further note and no key-off, so the voice is still
  // held when the fade begins.
  m[kHeaderBytes] = 49;  // row 0, voice 0: a note
  return m;
}

TEST(MusicPlayer, FadeStepsTheHeardLevelsAndKeepsTheirKeyScaleBits) {
  Rig rig;
  const std::vector<uint8_t> module = KeyScaledModule();
  rig.player().MusicStart(module.data(), module.size());
  // About 3.6 ticks, enough for row 0 to have been played and its note to be on the chip.
  rig.machine.Clock().Advance(Seconds(0.2));
  // File KSL 01 reaches the chip as 11, file 10 stays 10 (the loader flips b7 when b6 is set).
  EXPECT_EQ(rig.sound.Card().Register(0x43), 0xD0);
  // Register 43h is voice 0's carrier and 40h its modulator. 50h has bit 6 set and becomes D0h;
  // A0h has it clear and is written as it is.
  EXPECT_EQ(rig.sound.Card().Register(0x40), 0xA0);
  const int64_t first = NextTickAfter(rig.machine.Clock().Now());
  rig.player().MusicFade();
  for (int steps : {1, 5, 47, 62}) {
    // Step 1 happens on tick `first` itself, so step n has been made once the clock reaches tick
    // first + n - 1.
    rig.machine.Clock().AdvanceTo(pc::TimerTickDots(first + steps - 1));
    // The attenuation grows by one a tick from 10h: D1h after one step, D5h after five. Step 47
    // reaches 3Fh, the most the six bits hold, and at step 62 the value must still stand there
    // without spilling into the key-scale bits.
    EXPECT_EQ(rig.sound.Card().Register(0x43), 0xC0 | std::min(0x3F, 0x10 + steps)) << steps;
    // The modulator of an FM voice is not heard: fading it would change the tone instead.
    EXPECT_EQ(rig.sound.Card().Register(0x40), 0xA0) << steps;
    EXPECT_NE(rig.sound.Card().Register(0xB0) & 0x20, 0) << "still keyed at step " << steps;
  }
  // The level has been at its end for 16 ticks by now; the 63rd tick adds only the key-off, with
  // bit 5 of B0h cleared.
  rig.machine.Clock().AdvanceTo(pc::TimerTickDots(first + 62));
  EXPECT_EQ(rig.sound.Card().Register(0xB0) & 0x20, 0) << "keyed off at the 63rd tick";
  EXPECT_EQ(rig.sound.Card().Register(0x43), 0xFF);
}

TEST(MusicPlayer, PortWritesAppearInTheTrace) {
  testing_support::TempDir dir;
  Rig rig;
  // The trace is opened before the start so that the hook's installation is in it, and closed
  // before the file is read so that the last lines are too.
  ASSERT_TRUE(rig.machine.EventTrace().Open((dir / "trace.txt").string()));
  rig.Start(kEnlist);
  rig.machine.Clock().AdvanceTo(Seconds(1.0));
  rig.player().MusicStop();
  rig.machine.EventTrace().Close();
  const std::string trace = testing_support::ReadFile(dir / "trace.txt");
  EXPECT_NE(trace.find(" hook-install"), std::string::npos);
  // The card has two ports, 388h to select a register and 389h for its data. B0h holds voice 0's
  // key-on bit, so selecting it shows that the music addressed a voice.
  EXPECT_NE(trace.find(" adlib 88 B0"), std::string::npos);
  EXPECT_NE(trace.find(" adlib 89 "), std::string::npos);
  EXPECT_NE(trace.find(" hook-restore"), std::string::npos);
  // Both searches find the first occurrence, so this compares the first installation with the
  // first restoration.
  EXPECT_LT(trace.find(" hook-install"), trace.find(" hook-restore"));
}

// ---------------------------------------------------------------------------------------------
// Banner

struct BannerCase {
  const char* arguments;
  bool shown;
};

class Banner : public testing::TestWithParam<BannerCase> {};

TEST_P(Banner, OnlyWithTheSwitchLast) {
  Rig rig(GetParam().arguments);
  // Constructing the wrapper is all that is needed: the banner comes before any music is started.
  rig.player();
  const uint8_t* page = rig.machine.Bus().Video().Memory();
  std::string row0;
  // Only the even bytes are characters; the attributes between them are skipped.
  for (int column = 0; column < 80; ++column) row0 += char(page[column * 2]);
  const std::string expected = "- " + std::string(units::MusicPlayer::kBanner);
  if (GetParam().shown) {
    EXPECT_EQ(row0.substr(0, expected.size()), expected);
    EXPECT_EQ(rig.console.CursorRow(), 2) << "the banner ends its line";
    EXPECT_EQ(rig.console.CursorColumn(), 1);
  } else {
    EXPECT_EQ(row0.find("wug"), std::string::npos);
    // The cursor is still at home, so nothing at all was written, not just a different text.
    EXPECT_EQ(rig.console.CursorRow(), 1);
    EXPECT_EQ(rig.console.CursorColumn(), 1);
  }
}

// The switch counts only as the very end of the command line: a file name may stand before it, but
// a name or even one letter behind it turns the banner off, and so does the reversed "#/".
INSTANTIATE_TEST_SUITE_P(Arguments, Banner,
                         testing::Values(BannerCase{"", false}, BannerCase{"/#", true},
                                         BannerCase{"ART.ANS /#", true},
                                         BannerCase{"/# ART.ANS", false}, BannerCase{"/#x", false},
                                         BannerCase{"/", false}, BannerCase{"#/", false}));

TEST(MusicPlayer, BannerNamesTheGroupAndAVersion) {
  const std::string banner(units::MusicPlayer::kBanner);
  EXPECT_NE(banner.find("wug"), std::string::npos);
  EXPECT_NE(banner.find("1.0"), std::string::npos);
  // At most 77 characters plus the two in front make 79. A full 80 would wrap by itself, and the
  // line end after it would then leave an empty row.
  EXPECT_LT(banner.size(), 78u) << "one line with its \"- \"";
}

// ---------------------------------------------------------------------------------------------
// Every way out gives the tick back

struct EndingCase {
  const char* name;
  int exitCode;
  // Each of these must end the program from inside; one that returned would reach the failure
  // placed behind the call.
  void (*end)(pc::Machine&, units::Console&, units::MusicPlayer&);
};

const EndingCase kEndings[] = {
    {"CtrlBreakAtAKeyRead", 255,
     [](pc::Machine& m, units::Console& c, units::MusicPlayer&) {
       // The request only leaves a mark. The key read on the next line acts on it, as the write
       // does in the case below.
       m.BiosServices().RequestBreak();
       c.NextKey();
     }},
    {"CtrlBreakAtOutput", 255,
     [](pc::Machine& m, units::Console& c, units::MusicPlayer&) {
       m.BiosServices().RequestBreak();
       c.ConsoleWrite("x");
     }},
    {"RunTimeError", 2,
     [](pc::Machine&, units::Console& c, units::MusicPlayer&) { c.RunTimeError(2); }},
    {"ClosedWindow", 255,
     [](pc::Machine& m, units::Console&, units::MusicPlayer&) {
       // Closing the window is noticed when emulated time moves, so the clock has to be advanced
       // for the program to end.
       m.RequestTerminate();
       m.Clock().Advance(Seconds(1.0));
     }},
    {"HaltWhilePlaying", 0,
     [](pc::Machine& m, units::Console&, units::MusicPlayer&) { pc::ProgramEnd::Of(m).Halt(0); }},
    {"HaltWhileFading", 0,
     [](pc::Machine& m, units::Console&, units::MusicPlayer& p) {
       p.MusicFade();
       // One second is about 18 of the fade's 63 steps, so the program halts with notes still
       // sounding and the level half way down.
       m.Clock().Advance(Seconds(1.0));
       pc::ProgramEnd::Of(m).Halt(0);
     }},
};

class Endings : public testing::TestWithParam<EndingCase> {};

TEST_P(Endings, LeaveNoHookBehind) {
  pc::Machine machine;
  // The sound system stands outside the program, so it still records what the card does after the
  // program has ended.
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kHeadless);
  const int code = pc::RunProgram(machine, [](pc::Machine& m) {
    units::Console console(m);
    units::MusicPlayer player(m, console);
    player.MusicStart(kTessera.data(), kTessera.size());
    m.Clock().Advance(Seconds(2.0));
    EXPECT_TRUE(m.Timer().HookInstalled());
    GetParam().end(m, console, player);
    ADD_FAILURE() << "the program went on";
  });
  EXPECT_EQ(code, GetParam().exitCode);
  // The machine lives on after the program. A hook left behind would call into a player that is
  // gone at the next tick.
  EXPECT_FALSE(machine.Timer().HookInstalled());
  // And the card is quiet after the end.
  const pc::Dots end = machine.Clock().Now();
  // Half a second more is rendered so that a note left keyed would be heard; the first 2 ms are
  // left for the release.
  machine.Clock().Advance(Seconds(0.5));
  sound.Finish();
  EXPECT_LE(Peak(sound.Captured(), FrameAt(end) + kDeviceHz / 500, sound.Captured().size()),
            kChipIdleNoise);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, Endings, testing::ValuesIn(kEndings),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MusicPlayer, HandlerFromBeforeTheProgramIsBackAfterABreak) {
  pc::Machine machine;
  int ticks = 0;
  // This handler belongs to nobody inside the program, so the break has to put back something the
  // program never set.
  machine.Timer().SetHook([&ticks] { ++ticks; });
  const int code = pc::RunProgram(machine, [](pc::Machine& m) {
    units::Console console(m);
    units::MusicPlayer player(m, console);
    player.MusicStart(kEnlist.data(), kEnlist.size());
    m.BiosServices().RequestBreak();
    console.NextKey();
  });
  EXPECT_EQ(code, 255);
  // The count restarts here, so ticks from before or during the program cannot help to reach 18.
  ticks = 0;
  machine.Clock().Advance(Seconds(1.0));
  EXPECT_EQ(ticks, 18);
}

TEST(MusicPlayer, ExitHandlerOutlivesTheWrapperHarmlessly) {
  pc::Machine machine;
  const int code = pc::RunProgram(machine, [](pc::Machine& m) {
    {
      units::Console console(m);
      units::MusicPlayer player(m, console);
      player.MusicStart(kEnlist.data(), kEnlist.size());
    }
    // Leaving the inner block has destroyed the player, and that alone must give the tick back.
    // The halt below then runs the end of the program with no wrapper left to call.
    EXPECT_FALSE(m.Timer().HookInstalled()) << "the wrapper's end stops the music";
    pc::ProgramEnd::Of(m).Halt(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(machine.Timer().HookInstalled());
}

// ---------------------------------------------------------------------------------------------
// Real time: the tick on the sound thread

TEST(MusicPlayer, PlaysFromTheSoundThreadAndStopsFromTheProgram) {
  pc::Machine machine;
  pc::SoundSystem sound(machine, kDeviceHz, pc::SoundSystem::Mode::kRealTime);
  // The device thread and the test share these two, so they are atomic; the rest of the exchange
  // goes through the machine and the sound system.
  std::atomic<bool> stop{false};
  std::atomic<int> loudFrames{0};
  std::thread device([&] {
    std::vector<int16_t> out(512);
    while (!stop) {
      // Nothing in this test advances the clock. The ticks come from rendering, so the player's
      // handler runs on this thread while the program starts and stops it from the other.
      sound.Render(out.data(), int(out.size()));
      for (int16_t v : out) {
        // 200 is far above the idle noise of 16, so only real notes are counted.
        if (std::abs(v) > 200) ++loudFrames;
      }
    }
  });
  {
    units::Console console(machine);
    units::MusicPlayer player(machine, console);
    // Each round lasts until the sound thread has ticked the music and played it aloud, however
    // long a loaded machine keeps that thread waiting.
    const auto waitUntil = [](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done()) {
        // The deadline turns a stuck sound thread into a failed expectation instead of a test that
        // hangs.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
    for (int round = 0; round < 5; ++round) {
      // Both counts are taken before the start and compared with later values, so sound from an
      // earlier round cannot satisfy this one. The check does not leave the test when it fails; an
      // early return would destroy a thread that was never joined, which ends the whole process.
      const uint64_t ticks = machine.Timer().Count();
      const int loud = loudFrames;
      player.MusicStart(kTessera.data(), kTessera.size());
      EXPECT_TRUE(waitUntil([&] { return machine.Timer().Count() > ticks && loudFrames > loud; }))
          << "round " << round;
      player.MusicFade();
      // 10 ms is less than one tick of about 55 ms, so the stop comes while the fade has hardly
      // begun.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      player.MusicStop();
    }
    // Checked while the player still exists, so it is MusicStop that gave the tick back and not
    // the destructor.
    EXPECT_FALSE(machine.Timer().HookInstalled());
  }
  // The wrapper is gone by now while the thread still renders. The thread uses the locals by
  // reference and must be joined before they go.
  stop = true;
  device.join();
  EXPECT_GT(machine.Timer().Count(), 0u);
  EXPECT_GT(loudFrames.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// The composer's player

TEST(Hscplay, RendersAModuleWithItsFade) {
  testing_support::TempDir dir;
  const auto module = dir / "enlist.hsc";
  // The file gets the same bytes as the compiled-in module, so the tool and the wrapper are tried
  // on one piece of music.
  testing_support::WriteFile(module, std::string(kEnlist.begin(), kEnlist.end()));
  const auto wav = dir / "out.wav";
  const auto result =
      testing_support::RunProcess({HSCPLAY_BINARY, module.string(), wav.string(), "--seconds", "8",
                                   "--fade-at", "2", "--rate", "44100"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<int16_t> samples;
  int hz = 0;
  int channels = 0;
  // Asserted because the lines below divide by the rate read here.
  ASSERT_TRUE(host::ReadWavFile(wav.string(), samples, hz, channels));
  EXPECT_EQ(hz, 44100);
  EXPECT_EQ(channels, 1);
  EXPECT_NEAR(double(samples.size()) / hz, 8.0, 0.01);
  // From half a second to two seconds the music must be at full level, which shows that the fade
  // did not start early.
  EXPECT_GT(Rms(samples, size_t(hz) / 2, size_t(hz) * 2), 300.0);
  // 63 ticks after 2 s is 5.46 s.
  EXPECT_LE(Peak(samples, size_t(hz * 5.6), samples.size()), kChipIdleNoise);
}

TEST(Hscplay, RefusesAFileThatIsNoModule) {
  testing_support::TempDir dir;
  // 100 bytes do not even fill the instrument table, let alone the 2739 of the smallest module.
  // The tool has to say so and exit with 1.
  testing_support::WriteFile(dir / "short.hsc", std::string(100, '\0'));
  const auto result = testing_support::RunProcess(
      {HSCPLAY_BINARY, (dir / "short.hsc").string(), (dir / "out.wav").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not an HSC module"), std::string::npos);
}

}  // namespace
