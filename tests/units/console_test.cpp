// The text console over a fresh machine: attributes, the cursor, output, line input, keys.
#include "units/console.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime/program_end.h"

namespace {

using units::Console;

// Columns and rows count from 1, as the console counts them. A row is 80 cells of two bytes, the
// character first, so (80, 25) is byte 24 * 160 + 158 = 3998.
uint8_t CharAt(pc::Machine& m, int column, int row) {
  return m.Bus().Video().Memory()[(row - 1) * 160 + (column - 1) * 2];
}
// The attribute is the odd byte behind the character: for (80, 25) it is byte 3999.
uint8_t AttrAt(pc::Machine& m, int column, int row) {
  return m.Bus().Video().Memory()[(row - 1) * 160 + (column - 1) * 2 + 1];
}

// Keys go in with scan code 0, which marks nothing special for a plain character. A refused key
// fails the test, but the assertion returns from this helper only, so the calling test still runs
// on.
void Type(pc::Machine& m, std::string_view text) {
  for (char c : text) ASSERT_TRUE(m.BiosServices().PushKey({uint8_t(c), 0}));
}

// The attribute is put in memory before the console exists, because the constructor picks it up.
// Byte 1 belongs to the top left cell, and 9Eh without bit 7 is 1Eh. The window corner packs a row
// and a column counted from 0: 18h is row 24, 4Fh is column 79.
TEST(Console, StartsWithTheAttributeUnderTheCursorWithoutBlink) {
  pc::Machine machine;
  machine.Bus().Video().Memory()[1] = 0x9E;
  Console console(machine);
  EXPECT_EQ(console.CurrentAttr, 0x1E);
  EXPECT_EQ(console.WindowLowerRight(), 0x184F);
}

TEST(Console, SetsColours) {
  struct Case {
    void (*apply)(Console&);
    uint8_t from, expected;
  };
  // Colour 20 is 4 plus blink, so 17h keeps its background 1 and becomes 94h. Background 12 is 4
  // after mod 8, so 07h becomes 47h. The intensity calls change bit 3 alone, which is why 8Fh
  // stays blinking as 87h.
  const Case cases[] = {
      {[](Console& c) { c.SetForeground(20); }, 0x17, 0x94},  // 16-31 blink
      {[](Console& c) { c.SetForeground(15); }, 0x94, 0x1F},  // 0-15 clear the blink
      {[](Console& c) { c.SetBackground(12); }, 0x07, 0x47},  // colour mod 8
      {[](Console& c) { c.HighIntensity(); }, 0x07, 0x0F},
      {[](Console& c) { c.LowIntensity(); }, 0x8F, 0x87},
  };
  pc::Machine machine;
  Console console(machine);
  for (const auto& c : cases) {
    console.CurrentAttr = c.from;
    c.apply(console);
    EXPECT_EQ(console.CurrentAttr, c.expected) << "from " << int(c.from);
  }
}

// Both refused moves are one past the edge, so a wrong bound by one shows. The video side counts
// cells from 0: (5, 7) is 6 * 80 + 4 = 484.
TEST(Console, GotoCellOutsideTheWindowLeavesTheCursor) {
  pc::Machine machine;
  Console console(machine);
  console.GotoCell(5, 7);
  console.GotoCell(81, 1);
  console.GotoCell(1, 26);
  EXPECT_EQ(console.CursorColumn(), 5);
  EXPECT_EQ(console.CursorRow(), 7);
  EXPECT_EQ(machine.Bus().Video().CursorLocation(), 6 * 80 + 4);
}

TEST(Console, WritesWithControlCharactersAndWraps) {
  pc::Machine machine;
  Console console(machine);
  console.CurrentAttr = 0x1E;
  console.GotoCell(78, 3);
  // The third character fills column 80 and the cursor wraps at once, not at the next character.
  console.ConsoleWrite("abc");
  EXPECT_EQ(CharAt(machine, 78, 3), 'a');
  EXPECT_EQ(CharAt(machine, 80, 3), 'c');
  EXPECT_EQ(AttrAt(machine, 80, 3), 0x1E);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 4);
  // The backspace at column 1 does not climb to row 3: x lands in column 1 and y in column 2, then
  // the carriage return lets z overwrite x.
  console.ConsoleWrite(std::string_view("\bxy\rz\n"));
  EXPECT_EQ(CharAt(machine, 1, 4), 'z');
  EXPECT_EQ(CharAt(machine, 2, 4), 'y');
  EXPECT_EQ(console.CursorColumn(), 2);  // a line feed keeps the column
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST(Console, WritingIntoRow25Scrolls) {
  pc::Machine machine;
  Console console(machine);
  console.GotoCell(1, 2);
  console.ConsoleWrite("top");
  console.GotoCell(1, 25);
  // The line end on row 25 scrolls once: "top" moves from row 2 to row 1 and "last" from row 25 to
  // row 24.
  console.ConsoleWriteLine("last");
  EXPECT_EQ(CharAt(machine, 1, 1), 't');
  EXPECT_EQ(CharAt(machine, 1, 24), 'l');
  EXPECT_EQ(CharAt(machine, 1, 25), ' ');
  EXPECT_EQ(console.CursorRow(), 25);
  console.GotoCell(80, 25);
  // Filling the bottom right cell is enough to scroll, since the wrap has no row to go to; "last"
  // is now on row 23.
  console.ConsoleWrite("!");
  EXPECT_EQ(CharAt(machine, 80, 24), '!');
  EXPECT_EQ(CharAt(machine, 1, 23), 'l');
}

TEST(Console, ClearScreenFillsTheWindowAndHomes) {
  pc::Machine machine;
  Console console(machine);
  console.GotoCell(10, 10);
  // The attribute has to be set before the clear, which fills with it; the far corner shows that
  // the fill reaches the window's end.
  console.CurrentAttr = 0x3B;
  console.ClearScreen();
  EXPECT_EQ(AttrAt(machine, 80, 25), 0x3B);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
}

TEST(ConsoleReadLine, KeepsTheFirstMaxCharacters) {
  struct Case {
    std::string keys;
    size_t max;
    std::string expected;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\x1bd" would
  // be one character, not Esc and d. In the first case the 3 is dropped, yet Enter still ends the
  // line.
  const Case cases[] = {
      {"123\r", 2, "12"},
      {"ab\bc\r", 10, "ac"},
      {"ab\x13z\r", 10, "az"},  // Ctrl-S removes the last
      {"abc\x1b"
       "d\r",
       10, "d"},                // Esc removes all
      {"abc\x01q\r", 10, "q"},  // Ctrl-A removes all
      {"a\x1a\x07"
       "b\r",
       10, "ab"},  // other control keys are ignored
      {"\r", 5, ""},
  };
  // A new machine and console for each case keep the remembered previous line and leftover keys
  // out of the next one.
  for (const auto& c : cases) {
    pc::Machine machine;
    Console console(machine);
    Type(machine, c.keys);
    EXPECT_EQ(console.ConsoleReadLine(c.max), c.expected) << c.keys;
  }
}

TEST(ConsoleReadLine, HoldsAtMost126CharactersAndIgnoresExtendedKeys) {
  pc::Machine machine;
  Console console(machine);
  struct Typist : pc::HostLink {
    std::string text = std::string(130, 'x') + "\r";
    size_t next = 0;
    // The read waits while emulated frames pass, and each frame start tops up the keys. The loop
    // stops at a refused key without advancing the index, so the next frame resumes with that same
    // character.
    void OnFrameStart(pc::Machine& m) override {
      if (next == 3) {
        m.BiosServices().PushKey({0, pc::kScanLeft});
      }
      while (next < text.size() && m.BiosServices().PushKey({uint8_t(text[next]), 0})) ++next;
    }
  } typist;
  machine.SetHost(&typist);
  // The caller allows 255, so the limit of 126 is the console's own; the four surplus characters
  // are dropped before Enter ends the line.
  EXPECT_EQ(console.ConsoleReadLine(255), std::string(126, 'x'));
}

TEST(ConsoleReadLine, CtrlDAndCtrlFRetypeThePreviousLine) {
  pc::Machine machine;
  Console console(machine);
  Type(machine, "hello\r");
  EXPECT_EQ(console.ConsoleReadLine(20), "hello");
  // Each Ctrl-D brings back one more character of "hello", so two give "he". The finished "he!"
  // then becomes the previous line, which Ctrl-F brings back whole. One console serves all three
  // reads because that line lives on between them.
  Type(machine, "\x04\x04!\r");
  EXPECT_EQ(console.ConsoleReadLine(20), "he!");
  Type(machine, "\x06\r");
  EXPECT_EQ(console.ConsoleReadLine(20), "he!");
}

TEST(ConsoleReadLine, EchoesAndEndsWithALineEnd) {
  pc::Machine machine;
  Console console(machine);
  console.GotoCell(11, 12);
  Type(machine, "ab\r");
  console.ConsoleReadLine(68);
  EXPECT_EQ(CharAt(machine, 11, 12), 'a');
  EXPECT_EQ(CharAt(machine, 12, 12), 'b');
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 13);
}

// Character 0 marks the extended key, so its scan code must come out before 'q' does. The scan
// code of an ordinary key, here 10h, is not returned.
TEST(NextKey, GivesZeroThenTheScanCodeOfAnExtendedKey) {
  pc::Machine machine;
  Console console(machine);
  machine.BiosServices().PushKey({0, pc::kScanPgDn});
  machine.BiosServices().PushKey({'q', 0x10});
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.NextKey(), 0);
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.NextKey(), pc::kScanPgDn);
  EXPECT_EQ(console.NextKey(), 'q');
  EXPECT_FALSE(console.KeyWaiting());
}

// The 'a' is queued before the break, so a read that looked at the buffer first would return it.
// Screen and buffer are checked after the program because the machine outlives it.
TEST(CtrlBreak, DiscardsKeysWritesCaretCAndEndsWith255) {
  pc::Machine machine;
  int code = pc::RunProgram(machine, [](pc::Machine& m) {
    Console console(m);
    m.BiosServices().PushKey({'a', 0x1E});
    m.BiosServices().RequestBreak();
    console.NextKey();
    ADD_FAILURE() << "the key read returned after a break";
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(CharAt(machine, 1, 1), '^');
  EXPECT_EQ(CharAt(machine, 2, 1), 'C');
  EXPECT_FALSE(machine.BiosServices().Keys().HasKey());
}

TEST(CtrlBreak, IsActedOnAtTheNextConsoleOutput) {
  pc::Machine machine;
  int code = pc::RunProgram(machine, [](pc::Machine& m) {
    Console console(m);
    // The request by itself does not end the program; the write acts on it before putting out its
    // own text.
    m.BiosServices().RequestBreak();
    console.ConsoleWrite("never");
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(CharAt(machine, 1, 1), '^');
}

TEST(RunTimeError, WritesItsLineAndEndsWithTheCode) {
  pc::Machine machine;
  int code = pc::RunProgram(machine, [](pc::Machine& m) {
    Console console(m);
    console.RunTimeError(5, 0x0001, 0x02A4);
  });
  EXPECT_EQ(code, 5);
  std::string line;
  // The 30 columns take in the full stop and the blank behind it.
  for (int column = 1; column <= 30; ++column) line += char(CharAt(machine, column, 1));
  EXPECT_EQ(line, "Runtime error 5 at 0001:02A4. ");
  EXPECT_EQ(pc::ProgramEnd::Of(machine).ExitCode(), 5);
}

TEST(WaitMs, MovesEmulatedTime) {
  pc::Machine machine;
  Console console(machine);
  const pc::Dots before = machine.Clock().Now();
  console.WaitMs(100);
  // The comparison is exact, so the wait may not round to frames or ticks.
  EXPECT_EQ(machine.Clock().Now() - before, pc::MillisecondsToDots(100));
  console.WaitMs(0);
  EXPECT_EQ(machine.Clock().Now() - before, pc::MillisecondsToDots(100));
}

TEST(Tone, SetsThePitAndTheGateAndIgnoresLowPitches) {
  pc::Machine machine;
  Console console(machine);
  // At 18 Hz the divisor would be 1193181 / 18 = 66287, too large for the timer's 16 bits; 2000 Hz
  // gives 596.
  console.ToneOn(18);
  EXPECT_EQ(machine.Bus().PcSpeaker().ToneHz(), 0u);
  console.ToneOn(2000);
  EXPECT_EQ(machine.Bus().PcSpeaker().Divisor(), 1193181u / 2000);
  EXPECT_TRUE(machine.Bus().PcSpeaker().Sounding());
  console.ToneOff();
  EXPECT_FALSE(machine.Bus().PcSpeaker().Sounding());
}

}  // namespace
