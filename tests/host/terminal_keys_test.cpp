// Terminal input into BIOS keys: the sequences of xterm and VT220 terminals, UTF-8, Ctrl+C,
// a lone Esc told from the start of a sequence, and the mouse wheel's notches.
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::TerminalInput;
using host::TerminalKeyDecoder;
using Clock = TerminalKeyDecoder::Clock;

// Flattens decoded events into one string so that a whole key stream compares at once. A key
// becomes its character and scan code as two hex bytes: Up, which has no character, is "00:48 ".
// Each item ends in a space, so expected strings need the trailing one too; no events give "".
std::string Describe(const std::vector<TerminalInput>& events) {
  std::string text;
  char item[16];
  for (const auto& e : events) {
    if (e.kind == TerminalInput::Kind::kBreak) {
      text += "break ";
      continue;
    }
    if (e.kind == TerminalInput::Kind::kToggleMute) {
      text += "mute ";
      continue;
    }
    std::snprintf(item, sizeof item, "%02X:%02X ", e.key.character, e.key.scanCode);
    text += item;
  }
  return text;
}

TEST(TerminalKeys, SequencesBecomeBiosKeys) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  // In these literals \x takes every hex digit that follows it, so a byte followed by 0-9 or a-f
  // has to be written as two joined strings.
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "00:48 00:50 00:4D 00:4B "},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "00:47 00:4F 00:47 00:4F "},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "00:47 00:4F 00:47 00:4F "},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "00:49 00:51 00:52 00:53 "},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "00:3B 00:3C 00:3D 00:3E "},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", "00:3B 00:3F 00:40 00:44 "},
      {"\x1b[23~\x1b[24~", "00:85 00:86 "},
      {"\x1b[1;5A", "00:48 "},  // modifiers are dropped
      {"a\r\x7f\t", "61:1E 0D:1C 08:0E 09:0F "},
      {"\x03", "break "},
      {"\x1b[19;5~\x1b[19~\x1b[19;2~", "mute 00:42 00:42 "},  // Ctrl+F8 is the host's
      {"\x01\x1a", "01:1E 1A:2C "},
      {"\xc3\xa9\xe2\x96\x91", "82:00 B0:00 "},  // é and ░
      {"\xe2\x82\xac", ""},                      // € has no code page 437 form
      {"\x1b[99~x", "78:2D "},                   // unknown sequences are dropped whole
  };
  for (const auto& c : cases) {
    // A new decoder for each case, so bytes one case leaves pending can't change the next.
    TerminalKeyDecoder decoder;
    std::vector<TerminalInput> out;
    const auto now = Clock::now();
    decoder.Feed(c.bytes, now, out);
    // Time is passed in, so no test sleeps. A second later anything still held back as a possible
    // sequence is settled, and a stray Esc would show up as an extra "1B:01 ".
    decoder.Tick(now + std::chrono::seconds(1), out);
    EXPECT_EQ(Describe(out), c.keys) << "bytes of case " << c.keys;
  }
}

TEST(TerminalKeys, EachNotchOfTheWheelIsOneUpOrDownKey) {
  struct Case {
    std::vector<std::string> reads;
    std::string keys;
  };
  // In SGR reports 64 is a notch up and 65 one down; 80 is 64 + 16 and 69 is 65 + 4, so modifier
  // bits must not hide the wheel. An X10 report is three bytes after the M, each offset by 32: "`"
  // is 96, or 32 + 64, while a space is button 0. A click must still consume all three bytes, or
  // its coordinates would be typed.
  const Case cases[] = {
      {{"\x1b[<64;10;5M\x1b[<65;10;5M\x1b[<65;1;1M"}, "00:48 00:50 00:50 "},  // SGR reports
      {{"\x1b[<80;3;4M\x1b[<69;3;4M"}, "00:48 00:50 "},                 // with Ctrl, with Shift
      {{"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<32;11;5M\x1b[<66;1;1M"}, ""},  // clicks, drags, sideways
      {{"\x1b[M`!!\x1b[Ma!!"}, "00:48 00:50 "},  // X10 reports: 32 + 64, 32 + 65
      {{"\x1b[M !!x"}, "78:2D "},                // an X10 click, then a key
      {{"\x1b[<6", "5;2", "0;7M"}, "00:50 "},    // split across reads
      {{"\x1b[Ma", "!", "!"}, "00:50 "},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder decoder;
    std::vector<TerminalInput> out;
    const auto now = Clock::now();
    for (const std::string& read : c.reads) decoder.Feed(read, now, out);
    decoder.Tick(now + std::chrono::seconds(1), out);
    // Leaves the leading ESC out of the failure message; each case's first read has to be
    // non-empty for this.
    EXPECT_EQ(Describe(out), c.keys) << c.reads.front().substr(1);
  }
}

TEST(TerminalKeys, ALoneEscWaitsForTheTimeout) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalInput> out;
  const auto now = Clock::now();
  decoder.Feed("\x1b", now, out);
  EXPECT_TRUE(out.empty());
  decoder.Tick(now + std::chrono::milliseconds(10), out);
  EXPECT_TRUE(out.empty());
  // The deadline counts from the read that brought the ESC; the early Tick doesn't move it.
  EXPECT_EQ(decoder.Deadline(), now + TerminalKeyDecoder::kEscTimeout);
  // A Tick exactly at the deadline already counts as expired.
  decoder.Tick(now + TerminalKeyDecoder::kEscTimeout, out);
  EXPECT_EQ(Describe(out), "1B:01 ");
  // The maximum time point means nothing is pending.
  EXPECT_EQ(decoder.Deadline(), Clock::time_point::max());
}

TEST(TerminalKeys, ASequenceSplitAcrossReadsIsOneKey) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalInput> out;
  const auto now = Clock::now();
  decoder.Feed("\x1b", now, out);
  decoder.Feed("[", now + std::chrono::milliseconds(5), out);
  decoder.Feed("6", now + std::chrono::milliseconds(10), out);
  // One read both completes Page Down and begins a two-byte UTF-8 character, so the decoder has to
  // finish one and keep the other for the next read.
  decoder.Feed("~\xc3", now + std::chrono::milliseconds(15), out);
  decoder.Feed("\xa9", now + std::chrono::milliseconds(20), out);
  EXPECT_EQ(Describe(out), "00:51 82:00 ");
}

TEST(TerminalKeys, EscFollowedByAPlainKeyIsBothKeys) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalInput> out;
  // No Tick here: the q itself settles that the ESC was a key, and both come out of the one Feed.
  decoder.Feed("\x1bq", Clock::now(), out);
  EXPECT_EQ(Describe(out), "1B:01 71:10 ");
}

// Hostile parameters: numbers that overflow any integer, and sequences that never end. Each
// arrives whole and in 256-byte reads, as the terminal front end reads; what follows the
// garbage is still typed.
TEST(TerminalKeys, HugeAndEndlessParametersAreDroppedAsGarbage) {
  const std::string million(1000000, '9');
  std::string pairs;
  for (int i = 0; i < 100000; ++i) pairs += "1;";
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  // 4294967302 is 2^32 + 6 and 2147483654 is 2^31 + 6, so a wrapping parser would see 6 and report
  // Page Down, "00:51 ". Padding with zeros still means 6 and must work. In the last case no final
  // byte comes: the carriage return ends the garbage and is itself typed.
  const Case cases[] = {
      {"beyond 32 bits", "\x1b[9999999999~x", "78:2D "},
      {"wraps to 6 in 32 bits", "\x1b[4294967302~x", "78:2D "},
      {"wraps to 6 in 31 bits", "\x1b[2147483654~x", "78:2D "},
      {"a million digits", "\x1b[" + million + "~x", "78:2D "},
      {"a million digits, then a letter key", "\x1b[" + million + "Ax", "78:2D "},
      {"endless pairs", "\x1b[" + pairs + "~\x1b[6~", "00:51 "},
      {"long but a key's length", "\x1b[0000000000000000000000006~", "00:51 "},
      {"endless, then a control key", "\x1b[" + million + "\r", "0D:1C "},
  };
  for (const auto& c : cases) {
    // The first size feeds everything in one read; the second cuts the long cases at arbitrary
    // points, which must not change the result.
    for (const size_t chunk : {c.bytes.size(), size_t(256)}) {
      TerminalKeyDecoder decoder;
      std::vector<TerminalInput> out;
      const auto now = Clock::now();
      for (size_t at = 0; at < c.bytes.size(); at += chunk) {
        decoder.Feed(std::string_view(c.bytes).substr(at, chunk), now, out);
      }
      decoder.Tick(now + std::chrono::seconds(1), out);
      EXPECT_EQ(Describe(out), c.keys) << c.what << ", in reads of " << chunk;
    }
  }
}

// An ESC starts a new sequence wherever it comes, and the strings a terminal sends of its own
// (OSC, DCS, APC, PM, SOS) are swallowed to their terminator, BEL or ESC "\\". The reads
// arrive at one moment; what follows the timeout is read after it.
TEST(TerminalKeys, AnEscStartsANewSequenceAndStringsAreSwallowed) {
  // The bound is 4096 bytes after the introducer. With 4095 of these and an x, the x is the 4096th
  // byte and is swallowed; with all 4096, the x comes after the bound and is typed.
  const std::string longString(4096, 's');
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string afterTimeout;
    std::string keys;
  };
  // In "ESC ESC in a string" the first ESC leaves the string, the second shows that the first was
  // a key, and [A then completes Up.
  const Case cases[] = {
      {"CSI cut by ESC", {"\x1b[\x1b[A"}, "", "00:48 "},
      {"CSI with parameters cut by ESC", {"\x1b[1;\x1b[B"}, "", "00:50 "},
      {"CSI cut by ESC, then a sequence with no key", {"\x1b[\x1b[x"}, "", ""},
      {"SS3 cut by ESC", {"\x1bO\x1bOP"}, "", "00:3B "},
      {"X10 report cut by ESC", {"\x1b[Ma!\x1b[A"}, "", "00:48 "},
      {"garbage cut by ESC", {"\x1b[" + std::string(40, '5') + "\x1b[A"}, "", "00:48 "},
      {"OSC ended by BEL", {"\x1b]11;rgb:0000/0000/0000\x07x"}, "", "78:2D "},
      {"OSC ended by ST", {"\x1b]0;title\x1b\\x"}, "", "78:2D "},
      {"DCS", {"\x1bP>|term(1.0)\x1b\\x"}, "", "78:2D "},
      {"APC, PM and SOS", {"\x1b_a\x1b\\\x1b^b\x07\x1bXc\x1b\\x"}, "", "78:2D "},
      {"what a string holds is not typed", {"\x1b]2;[A hello\x7f\x03\r\x07"}, "", ""},
      {"a string split across reads", {"\x1b", "]11;rgb:", "0000\x1b", "\\", "x"}, "", "78:2D "},
      {"ESC in a string starts a sequence", {"\x1b]abc\x1b[A"}, "", "00:48 "},
      {"ESC ESC in a string", {"\x1bPabc\x1b\x1b[A"}, "", "1B:01 00:48 "},
      {"a string's last byte at its bound", {"\x1b]" + longString.substr(1) + "x"}, "", ""},
      {"what follows a string's bound is typed", {"\x1b]" + longString + "x"}, "", "78:2D "},
      {"an unfinished string is dropped", {"\x1b]0;tit"}, "x", "78:2D "},
      {"an introducer alone is Alt+key", {"\x1b]"}, "x", "1B:01 5D:1B 78:2D "},
      {"an ESC left in a string is Esc", {"\x1b]0;tit\x1b"}, "x", "1B:01 78:2D "},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder decoder;
    std::vector<TerminalInput> out;
    const auto now = Clock::now();
    for (const std::string& read : c.reads) decoder.Feed(read, now, out);
    decoder.Tick(now + TerminalKeyDecoder::kEscTimeout, out);
    // Checked before the late read, so that read meets a decoder with nothing pending.
    EXPECT_EQ(decoder.Deadline(), Clock::time_point::max()) << c.what;
    decoder.Feed(c.afterTimeout, now + std::chrono::seconds(1), out);
    EXPECT_EQ(Describe(out), c.keys) << c.what;
  }
}

TEST(TerminalKeys, GarbageThatStopsComingEndsAtTheTimeout) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalInput> out;
  const auto now = Clock::now();
  decoder.Feed("\x1b[" + std::string(100, '5'), now, out);
  decoder.Feed("5", now + std::chrono::milliseconds(10), out);
  EXPECT_TRUE(out.empty());
  // Counted from the last read, so the garbage has expired whichever read its timeout runs from.
  decoder.Tick(now + std::chrono::milliseconds(10) + TerminalKeyDecoder::kEscTimeout, out);
  decoder.Feed("5x", now + std::chrono::seconds(1), out);
  // The same digit that was swallowed before the timeout is now typed, as 35:06.
  EXPECT_EQ(Describe(out), "35:06 78:2D ");
}

}  // namespace
