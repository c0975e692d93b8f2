// The virtual PC on a fresh machine per case: ports, time, BIOS services and program end.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include "pc/pit.h"
#include "pc/runtime/program_end.h"
#include "support/test_support.h"

namespace {

using pc::Machine;

// A register's three levels sit side by side at 3 * register, so register 9 fills entries 27 to
// 29. The index moves on by itself after each third write: six writes fill registers 9 and 10 and
// leave it at 11.
TEST(Dac, ThreeWritesFillARegisterAndTheIndexAdvances) {
  Machine machine;
  machine.Bus().Out8(pc::kDacWriteIndexPort, 9);
  for (uint8_t level : {21, 0, 63, 1, 2, 3}) machine.Bus().Out8(pc::kDacDataPort, level);
  const auto& dac = machine.Bus().Video().Dac();
  EXPECT_EQ(dac[27], 21);
  EXPECT_EQ(dac[28], 0);
  EXPECT_EQ(dac[29], 63);
  EXPECT_EQ(dac[30], 1);
  EXPECT_EQ(dac[32], 3);
  EXPECT_EQ(machine.Bus().Video().DacWriteIndex(), 11);
}

// The first two levels must be held aside until the third arrives. `auto` makes `before` a copy,
// so comparing the whole table shows that neither 63 has reached any register.
TEST(Dac, APartialWriteChangesNothingUntilTheThirdLevel) {
  Machine machine;
  const auto before = machine.Bus().Video().Dac();
  machine.Bus().Out8(pc::kDacWriteIndexPort, 1);
  machine.Bus().Out8(pc::kDacDataPort, 63);
  machine.Bus().Out8(pc::kDacDataPort, 63);
  EXPECT_EQ(machine.Bus().Video().Dac(), before);
  machine.Bus().Out8(pc::kDacWriteIndexPort, 2);  // a new index restarts the triple
  machine.Bus().Out8(pc::kDacDataPort, 5);
  machine.Bus().Out8(pc::kDacDataPort, 6);
  // 0x47 is 64 + 7, so with the upper two bits gone a 7 is stored.
  machine.Bus().Out8(pc::kDacDataPort, 0x47);     // the upper two bits are dropped
  // Entry 5 is the third level of register 1. Had the two pending 63s survived the new index, the
  // 5 would have completed their triple and landed here in place of the default 42.
  EXPECT_EQ(machine.Bus().Video().Dac()[5], 42);  // register 1 untouched
  EXPECT_EQ(machine.Bus().Video().Dac()[6], 5);
  EXPECT_EQ(machine.Bus().Video().Dac()[8], 7);
}

// 3C0h takes an index, then data, then an index again; a read of 3DAh makes the next write an
// index whatever came before, which is how a program finds its footing.
TEST(AttributeController, ReadingInputStatusMakesTheNextWriteAnIndex) {
  Machine machine;
  const auto before = machine.Bus().Video().Palette();
  machine.Bus().Out8(pc::kAttributePort, 0x01);  // index 1: the next write would be its data
  // The value read is of no interest; the read itself matters. Without it the 0x02 below would be
  // taken as data for index 1, and palette register 1 would change.
  machine.Bus().In8(pc::kInputStatus1Port);
  machine.Bus().Out8(pc::kAttributePort, 0x02);  // an index again
  machine.Bus().Out8(pc::kAttributePort, 0x3F);
  EXPECT_EQ(machine.Bus().Video().Palette()[1], before[1]);
  EXPECT_EQ(machine.Bus().Video().Palette()[2], 0x3F);
  machine.Bus().Out8(pc::kAttributePort, 0x03);  // without the read, data follows index 2's data
  machine.Bus().Out8(pc::kAttributePort, 0x2A);
  EXPECT_EQ(machine.Bus().Video().Palette()[3], 0x2A);
}

// The pel mask is ANDed into every DAC index; a frame carries it folded into its palette.
TEST(PelMask, MasksTheDacIndexOfEveryColourAFrameShows) {
  Machine machine;
  const auto palette = machine.Bus().Video().Palette();
  machine.Bus().Out8(pc::kPelMaskPort, 0x07);
  EXPECT_EQ(machine.Bus().In8(pc::kPelMaskPort), 0x07);
  pc::Frame frame;
  machine.Bus().Video().CaptureFrame(frame);
  // With mask 0x07 an entry of 0x14 shows as 0x04 and 0x3F as 0x07. The mask is applied while
  // capturing, so the registers compared below must still be whole.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame.palette[i], palette[i] & 0x07) << i;
  EXPECT_EQ(machine.Bus().Video().Palette(), palette);  // the registers keep what was written
  // 0xFF lets every index bit through, so the next capture must match the registers again. That
  // could not work if the first capture had masked them in place.
  machine.Bus().Out8(pc::kPelMaskPort, 0xFF);
  machine.Bus().Video().CaptureFrame(frame);
  EXPECT_EQ(frame.palette, palette);
}

TEST(Crtc, ByteAndWordWritesReachTheRegisters) {
  Machine machine;
  machine.Bus().Out8(pc::kCrtcIndexPort, pc::kCrtcStartHigh);
  machine.Bus().Out8(pc::kCrtcDataPort, 0x12);
  // A word written to the index port is an index and its data in one go: the low byte selects the
  // register, the high byte goes into it. Here 0x34 joins the 0x12 written bytewise to give
  // 0x1234.
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0x34 << 8 | pc::kCrtcStartLow));
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0x07 << 8 | pc::kCrtcPresetRowScan));
  EXPECT_EQ(machine.Bus().Video().StartAddress(), 0x1234);
  EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcPresetRowScan), 0x07);
}

// Two registers with two latch moments: a write shows in the live register at once, but the
// picture uses the latched copy. A program that changes both for smooth scrolling depends on this
// order.
TEST(Crtc, TheStartAddressIsLatchedAtRetraceAndTheRowScanAtTheFrameTop) {
  Machine machine;
  machine.Clock().AdvanceTo(100 * pc::kDotsPerLine);  // in the visible part of frame 0
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0x50 << 8 | pc::kCrtcStartLow));
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0x05 << 8 | pc::kCrtcPresetRowScan));
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0);
  machine.Clock().AdvanceTo(pc::kRetraceStartDots);
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0x50);
  EXPECT_EQ(machine.Bus().Video().LatchedRowScan(), 0);
  machine.Clock().AdvanceToNextFrame();
  EXPECT_EQ(machine.Bus().Video().LatchedRowScan(), 5);
  // A start address written during the retrace waits for the next one.
  machine.Clock().AdvanceTo(pc::kDotsPerFrame + pc::kRetraceStartDots + 10);
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0xA0 << 8 | pc::kCrtcStartLow));
  // AdvanceTo takes an absolute time, so this is the top of frame 2. The write came 10 dots after
  // frame 1's retrace began, too late for that latch, and a frame top does not latch the start
  // address.
  machine.Clock().AdvanceTo(2 * pc::kDotsPerFrame);
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0x50);
  machine.Clock().AdvanceTo(2 * pc::kDotsPerFrame + pc::kRetraceStartDots);
  EXPECT_EQ(machine.Bus().Video().LatchedStartAddress(), 0xA0);
}

TEST(InputStatus, TheRetraceBitIsSetForLines412And413Only) {
  struct Case {
    pc::Dots at;
    bool retrace;
  };
  const Case cases[] = {
      {0, false},
      {411 * pc::kDotsPerLine + 899, false},
      {412 * pc::kDotsPerLine, true},
      {413 * pc::kDotsPerLine + 899, true},
      {414 * pc::kDotsPerLine, false},
      {448 * pc::kDotsPerLine + 899, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((pc::VideoAdapter::StatusAt(c.at) & pc::kStatusVerticalRetrace) != 0, c.retrace)
        << "at dot " << c.at;
  }
}

TEST(InputStatus, PollingTheRetraceMovesTimeToItsEdges) {
  Machine machine;
  // The loop ends only because each port read moves the clock. If reads took no time, the status
  // would never change and this would spin for ever.
  while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) == 0) {
  }
  // The wait ends within a bus cycle of the retrace's start.
  EXPECT_GE(machine.Clock().Now(), pc::kRetraceStartDots);
  // The slack of two port accesses covers a read that just misses the edge and the one after it
  // that sees the bit.
  EXPECT_LT(machine.Clock().Now(), pc::kRetraceStartDots + 2 * pc::kPortAccessDots);
  while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) != 0) {
  }
  EXPECT_GE(machine.Clock().Now(), pc::kRetraceEndDots);
  EXPECT_LT(machine.Clock().Now(), pc::kRetraceEndDots + 2 * pc::kPortAccessDots);
}

TEST(InputStatus, ARetraceWaitPerFrameKeepsSeventyFramesASecond) {
  Machine machine;
  // Both waits are needed in each round. Without the second, the next round would find the same
  // retrace still on and pass at once, counting one frame many times.
  for (int frame = 0; frame < 70; ++frame) {
    while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) == 0) {
    }
    while ((machine.Bus().In8(pc::kInputStatus1Port) & pc::kStatusVerticalRetrace) != 0) {
    }
  }
  // The first round ends in frame 0, so the seventieth ends in frame 69, just after its retrace.
  // Each round lines up with a retrace edge again, so polling delays do not add up and the
  // tolerance can stay small.
  EXPECT_EQ(machine.Clock().FrameNumber(), 69u);
  EXPECT_NEAR(pc::DotsToSeconds(machine.Clock().Now()),
              69.0 / pc::kFrameHz + pc::DotsToSeconds(pc::kRetraceEndDots), 0.0001);
}

TEST(ModeSet, BringsBackTheDefaults) {
  Machine machine;
  // Everything up to the mode set moves some state away from its default: text memory, a DAC
  // register, the start address, a glyph and the cursor position.
  machine.Bus().Video().Memory()[5000] = 'x';
  machine.Bus().Out8(pc::kDacWriteIndexPort, 0);
  for (int i = 0; i < 3; ++i) machine.Bus().Out8(pc::kDacDataPort, 63);
  machine.Bus().Out16(pc::kCrtcIndexPort, uint16_t(0x20 << 8 | pc::kCrtcStartHigh));
  std::array<uint8_t, 16> glyph{};
  glyph.fill(0xFF);
  machine.BiosServices().LoadUserFont(glyph.data(), 1, 'A', 16, 0);
  machine.BiosServices().SetCursorPosition(10, 10);

  machine.BiosServices().SetVideoMode(3);
  const auto& video = machine.Bus().Video();
  EXPECT_EQ(machine.BiosServices().VideoMode(), 3);
  // A cell is a character byte followed by its attribute byte. The stride of 997 samples cells
  // across the whole text memory, well past the visible page.
  for (int cell = 0; cell < pc::kTextMemoryCells; cell += 997) {
    EXPECT_EQ(video.Memory()[2 * cell], ' ');
    EXPECT_EQ(video.Memory()[2 * cell + 1], 0x07);
  }
  EXPECT_EQ(video.Dac()[0], 0);
  EXPECT_EQ(video.Dac()[3 * 20 + 1], 21);  // brown's DAC register 14h
  EXPECT_EQ(video.Dac()[3 * 57 + 2], 63);  // light blue 39h
  // Colour 6 goes through this entry to DAC register 14h, the brown checked above; the two tables
  // only give the right colour together.
  EXPECT_EQ(video.Palette()[6], 0x14);
  EXPECT_EQ(video.Palette()[15], 0x3F);
  EXPECT_EQ(video.StartAddress(), 0);
  EXPECT_EQ(video.Crtc(pc::kCrtcCursorStart), 0x0D);
  EXPECT_EQ(video.Crtc(pc::kCrtcCursorEnd), 0x0E);
  EXPECT_EQ(video.Font(), pc::kBuiltinFont);
  EXPECT_EQ(video.CursorLocation(), 0);
  EXPECT_EQ(machine.BiosServices().CursorShape(), 0x0607);
}

// Loading 255 glyphs instead of 256 leaves just the last one, bytes 4080 to 4095, with its
// built-in shape, so a count that runs one too far is caught.
TEST(FontLoad, CountGlyphsFromFirstAndTheRestKeepTheirShapes) {
  Machine machine;
  std::vector<uint8_t> glyphs(255 * 16);
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = uint8_t(i * 7 + 1);
  machine.BiosServices().LoadUserFont(glyphs.data(), 255, 0, 16, 0);
  const auto& font = machine.Bus().Video().Font();
  EXPECT_TRUE(std::equal(glyphs.begin(), glyphs.end(), font.begin()));
  EXPECT_TRUE(std::equal(font.begin() + 255 * 16, font.end(), pc::kBuiltinFont.begin() + 255 * 16));
}

TEST(CursorShape, HiddenByBit5AndRescaledToTheCell) {
  Machine machine;
  machine.BiosServices().SetCursorShape(0x20, 0x00);
  EXPECT_NE(machine.Bus().Video().Crtc(pc::kCrtcCursorStart) & 0x20, 0);
  machine.BiosServices().SetCursorShape(0x07, 0x08);
  EXPECT_EQ(machine.BiosServices().CursorShape(), 0x0708);
  EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcCursorStart), 0x0D);
  EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcCursorEnd), 0x0E);
}

// INT 10h AH=01h takes shapes in the 8-line cell of the CGA and programs the VGA's 16-line
// cell: each row is one branch of that rescaling.
TEST(CursorShape, EightLineShapesAreRescaledToTheSixteenLineCell) {
  struct Case {
    uint8_t start, end;          // as the program asks
    uint8_t crtcStart, crtcEnd;  // CRTC 0Ah and 0Bh
  };
  const Case cases[] = {
      {0x20, 0x00, 0x3E, 0x00},  // no cursor: off, and an empty shape
      {0x02, 0x03, 0x02, 0x03},  // ending by line 3: as asked
      {0x07, 0x00, 0x07, 0x00},  // wrapped, ending on line 0: as asked
      {0x07, 0x05, 0x05, 0x0F},  // wrapped: from the end line to the bottom
      {0x00, 0x07, 0x00, 0x0F},  // a block from the top: the whole cell
      {0x04, 0x07, 0x08, 0x0F},  // a block from line 4: the lower half
      {0x05, 0x07, 0x0C, 0x0E},  // a short shape at the bottom keeps its height, one line up
      {0x06, 0x07, 0x0D, 0x0E},  // the underline
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.BiosServices().SetCursorShape(c.start, c.end);
    EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcCursorStart), c.crtcStart) << int(c.start);
    EXPECT_EQ(machine.Bus().Video().Crtc(pc::kCrtcCursorEnd), c.crtcEnd) << int(c.start);
  }
}

TEST(Keyboard, HoldsFifteenKeysInOrder) {
  Machine machine;
  for (int i = 0; i < 15; ++i)
    EXPECT_TRUE(machine.BiosServices().PushKey({uint8_t('a' + i), 0x1E}));
  // A full buffer refuses the new key and keeps the old ones. The loop below and the final check
  // show that 'z' neither replaced a key nor was stored.
  EXPECT_FALSE(machine.BiosServices().PushKey({'z', 0x2C}));
  pc::Key key;
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(machine.BiosServices().WaitForKey(key));
    EXPECT_EQ(key.character, 'a' + i);
  }
  EXPECT_FALSE(machine.BiosServices().KeyAvailable());
}

TEST(Keyboard, AKeyWaitMovesTimeFrameByFrameUntilAKeyComes) {
  // The host is called as each frame starts, from within the clock's advance. The buffer is empty,
  // so the wait has to move the clock itself or the key would never come.
  struct LateKey : pc::HostLink {
    void OnFrameStart(Machine& m) override {
      if (m.Clock().FrameNumber() == 30) m.BiosServices().PushKey({0, pc::kScanDown});
    }
  } host;
  Machine machine;
  machine.SetHost(&host);
  pc::Key key;
  ASSERT_TRUE(machine.BiosServices().WaitForKey(key));
  EXPECT_EQ(machine.Clock().FrameNumber(), 30u);
  // Keys without a character, such as the arrows, give character 0 and are told apart by scan
  // code.
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.scanCode, pc::kScanDown);
}

// The break is requested before the wait starts, so it must be remembered until then. A false
// result means no key was delivered.
TEST(Keyboard, ABreakEndsAKeyWait) {
  Machine machine;
  machine.BiosServices().RequestBreak();
  pc::Key key;
  EXPECT_FALSE(machine.BiosServices().WaitForKey(key));
}

TEST(TimerTick, RunsAtTheBiosRateAndTheHookIsGivenBack) {
  Machine machine;
  int ticks = 0;
  machine.Timer().SetHook([&] { ++ticks; });
  machine.Clock().AdvanceTo(pc::MillisecondsToDots(10'000));
  // The BIOS tick runs at about 18.2 Hz, which makes 182 ticks in 10 seconds.
  EXPECT_NEAR(ticks, 182, 1);
  machine.Timer().SetHook({});
  EXPECT_FALSE(machine.Timer().HookInstalled());
  machine.Clock().Advance(pc::MillisecondsToDots(1000));
  EXPECT_NEAR(ticks, 182, 1);
  // The timer counts on without a hook: 11 seconds make 200 ticks, while the hook's own count
  // stayed at about 182.
  EXPECT_EQ(machine.Timer().Count(), 200u);
}

TEST(TimerTick, PortWritesInsideTheTickTakeNoTime) {
  Machine machine;
  // Starts at -1 so that the test fails if the hook never runs. The 100 ms advanced below are
  // longer than one tick of about 55 ms.
  pc::Dots during = -1;
  machine.Timer().SetHook([&] {
    const pc::Dots before = machine.Clock().Now();
    machine.Bus().Out8(pc::kAdLibIndexPort, 0x20);
    during = machine.Clock().Now() - before;
  });
  machine.Clock().Advance(pc::MillisecondsToDots(100));
  EXPECT_EQ(during, 0);
}

// Handlers run in reverse order of registration, so 'b' comes before 'a', and the code given to
// Halt becomes the result of RunProgram.
TEST(Halt, RunsTheExitHandlersLastFirstAndGivesTheCode) {
  Machine machine;
  std::string order;
  const int code = pc::RunProgram(machine, [&](Machine& m) {
    pc::ProgramEnd::Of(m).AddExitHandler([&] { order += 'a'; });
    pc::ProgramEnd::Of(m).AddExitHandler([&] { order += 'b'; });
    pc::ProgramEnd::Of(m).Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, "ba");
  EXPECT_TRUE(pc::ProgramEnd::Of(machine).Halted());
}

TEST(Halt, ANormalEndRunsTheHandlersWithCodeZero) {
  Machine machine;
  bool ran = false;
  EXPECT_EQ(
      pc::RunProgram(
          machine, [&](Machine& m) { pc::ProgramEnd::Of(m).AddExitHandler([&] { ran = true; }); }),
      0);
  EXPECT_TRUE(ran);
}

TEST(Halt, AnEndRequestEndsTheProgramThroughItsExitHandlersOnce) {
  testing_support::TempDir dir;
  Machine machine;
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  int handlerRuns = 0;
  bool handlerFinished = false;
  bool returned = false;
  const int code = pc::RunProgram(machine, [&](Machine& m) {
    pc::ProgramEnd::Of(m).AddExitHandler([&] {
      ++handlerRuns;
      // Asked again while ending: the handler runs on to its end.
      m.RequestTerminate();
      m.Clock().AdvanceToNextFrame();
      handlerFinished = true;
    });
    // The request takes effect at the next clock advance, which does not return to the program;
    // `returned` therefore stays false. Inside the exit handler the same pair of calls must
    // return, or the handler would be cut short.
    m.RequestTerminate();
    m.Clock().AdvanceToNextFrame();
    returned = true;
  });
  machine.EventTrace().Close();
  EXPECT_EQ(code, pc::kBreakExitCode);
  EXPECT_FALSE(returned);
  EXPECT_EQ(handlerRuns, 1);
  EXPECT_TRUE(handlerFinished);
  EXPECT_EQ(pc::ProgramEnd::Of(machine).ExitCode(), pc::kBreakExitCode);
  // Ended at frame 1; the handler moved on to frame 2 before the end was traced.
  EXPECT_EQ(testing_support::ReadFile(dir / "trace"), "2 exit 255\n");
}

// With no RunProgram around it, the end reaches the caller as a ProgramHalt thrown out of the
// clock's advance. The last advance stands outside the try, so a second throw would fail the test.
TEST(Halt, WithoutTheRunTimeAnEndRequestStillEndsTheProgramsThread) {
  Machine machine;
  machine.RequestTerminate();
  try {
    machine.Clock().AdvanceToNextFrame();
    ADD_FAILURE() << "the end request was not honoured";
  } catch (const pc::ProgramHalt& halt) {
    EXPECT_EQ(halt.code, pc::kBreakExitCode);
  }
  // Asked once, ended once.
  machine.Clock().AdvanceToNextFrame();
}

TEST(Speaker, TonesAreTracedInHz) {
  testing_support::TempDir dir;
  Machine machine;
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  // The PIT runs at about 1193182 Hz, and 1193182 / 2000 is 596.6. The divisor is cut to 596,
  // which gives 2001.98 Hz, reported as 2002.
  const uint16_t divisor = uint16_t(pc::PitDivisorFor(2000));
  pc::ProgramSpeakerTone(machine.Bus(), divisor);
  // The low two bits of this port open the timer's gate and connect the speaker; the tone sounds
  // with both set. The trace has one tone line, written at frame 0.
  machine.Bus().Out8(pc::kSpeakerGatePort, 0x03);
  // The PIT divides its clock by a whole number: 2000 Hz asked is 2002 Hz made.
  EXPECT_EQ(machine.Bus().PcSpeaker().ToneHz(), 2002u);
  machine.Bus().Out8(pc::kSpeakerGatePort, 0x00);
  machine.EventTrace().Close();
  EXPECT_EQ(testing_support::ReadFile(dir / "trace"), "0 tone 2002\n0 tone off\n");
}

TEST(Trace, SpellsTheEventsOfThePorts) {
  testing_support::TempDir dir;
  Machine machine;
  ASSERT_TRUE(machine.EventTrace().Open((dir / "trace").string()));
  machine.Bus().Out16(pc::kCrtcIndexPort, 0x1F0C);
  machine.Bus().Out8(pc::kDacWriteIndexPort, 0x38);
  machine.Bus().Out8(pc::kDacDataPort, 0x15);
  machine.BiosServices().SetVideoMode(3);
  machine.BiosServices().SetCursorShape(0x20, 0x00);
  std::array<uint8_t, 16> glyph{};
  machine.BiosServices().LoadUserFont(glyph.data(), 1, 65, 16, 0);
  machine.BiosServices().PushKey({'a', 0x1E});
  machine.Clock().AdvanceTo(pc::kDotsPerFrame);
  machine.Timer().SetHook([] {});
  machine.Timer().SetHook({});
  machine.EventTrace().Close();
  // Each line starts with the frame number, so the hook events after the advance carry a 1. Port
  // and key values are in hex, the font's count and first glyph in decimal. The mode set shows as
  // one line, without the register changes it makes.
  EXPECT_EQ(testing_support::ReadFile(dir / "trace"),
            "0 crtc 0C 1F\n0 dac-index 38\n0 dac-data 15\n0 mode 03\n0 cursor-shape 20 00\n"
            "0 font-load 1 65\n0 key 61 1E\n1 hook-install\n1 hook-restore\n");
}

TEST(ScrollUp, MovesTheWindowAndBlanksTheNewLine) {
  Machine machine;
  uint8_t* memory = machine.Bus().Video().Memory();
  memory[1 * 160 + 2] = 'B';
  memory[2 * 160 + 2] = 'C';
  // The arguments are the line count, the attribute for blanked cells, then top, left, bottom and
  // right, both ends included. A row takes 160 bytes, so offset 2 is the character in column 1.
  machine.BiosServices().ScrollUp(1, 0x1E, 0, 0, 24, 79);
  EXPECT_EQ(memory[0 * 160 + 2], 'B');
  EXPECT_EQ(memory[1 * 160 + 2], 'C');
  EXPECT_EQ(memory[24 * 160 + 2], ' ');
  EXPECT_EQ(memory[24 * 160 + 3], 0x1E);
  // A count of 0 clears the whole window instead of moving it by nothing. Row 25 lies just below
  // the window and must keep its attribute.
  machine.BiosServices().ScrollUp(0, 0x70, 0, 0, 24, 79);
  EXPECT_EQ(memory[0 * 160 + 2], ' ');
  EXPECT_EQ(memory[0 * 160 + 3], 0x70);
  EXPECT_EQ(memory[25 * 160 + 3], 0x07);  // outside the window
}

}  // namespace
