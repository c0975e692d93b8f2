// The key script's player on a fresh machine, as the headless host and the web page run it:
// items at the frames their waits give, keys held back by a full buffer, shots and dumps handed
// to the host's writer, and a writer's failure ending the play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "pc/machine.h"
#include "pc/runtime/program_end.h"

namespace {

struct Played {
  std::vector<std::pair<uint64_t, uint8_t>> keys;  // frame, character
  std::vector<std::pair<uint64_t, std::string>> written;
  bool broke = false;
};

// Plays `script` at each frame, as a host does, and ends the program when a write fails.
class PlayingHost : public pc::HostLink {
 public:
  PlayingHost(const std::string& script, Played& played, bool failWrites)
      : player_(Parse(script)), played_(played), failWrites_(failWrites) {}

  void OnFrameStart(pc::Machine& machine) override {
    if (stopped_) return;
    stopped_ = !player_.RunDue(machine, [&](const host::ScriptItem& item) {
      played_.written.emplace_back(machine.Clock().FrameNumber(), item.path);
      return !failWrites_;
    });
    if (stopped_) machine.RequestTerminate();
  }
  host::ScriptPlayer& Player() { return player_; }

 private:
  static std::vector<host::ScriptItem> Parse(const std::string& script) {
    std::vector<host::ScriptItem> items;
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript(script, items, error)) << error;
    return items;
  }
  host::ScriptPlayer player_;
  Played& played_;
  bool failWrites_;
  bool stopped_ = false;
};

// The program lets `readFrom` frames pass before its first read and ends after `keys` keys or
// a break.
Played Play(const std::string& script, uint64_t readFrom, size_t keys, bool failWrites = false) {
  Played played;
  pc::Machine machine;
  PlayingHost host(script, played, failWrites);
  machine.SetHost(&host);
  pc::RunProgram(machine, [&](pc::Machine& m) {
    while (m.Clock().FrameNumber() < readFrom) m.Clock().AdvanceToNextFrame();
    while (played.keys.size() < keys) {
      pc::Key key;
      if (!m.BiosServices().WaitForKey(key)) {
        played.broke = true;
        return;
      }
      played.keys.emplace_back(m.Clock().FrameNumber(), key.character);
    }
  });
  EXPECT_TRUE(host.Player().FinishAfterEnd([&](const host::ScriptItem& item) {
    played.written.emplace_back(~0ull, item.path);
    return true;
  }));
  return played;
}

// The first frame to start is frame 1; +N lets N more begin.
TEST(ScriptPlayer, PlaysItemsAtTheFramesTheWaitsGive) {
  const Played played = Play("+3 'a' shot:one +2 'b' dump:two +4 Ctrl+Break", 0, 10);
  ASSERT_EQ(played.keys.size(), 2u);
  EXPECT_EQ(played.keys[0], std::make_pair(uint64_t(4), uint8_t('a')));
  EXPECT_EQ(played.keys[1], std::make_pair(uint64_t(6), uint8_t('b')));
  ASSERT_EQ(played.written.size(), 2u);
  EXPECT_EQ(played.written[0], std::make_pair(uint64_t(4), std::string("one")));
  EXPECT_EQ(played.written[1], std::make_pair(uint64_t(6), std::string("two")));
  EXPECT_TRUE(played.broke);
}

TEST(ScriptPlayer, AFullBufferHoldsKeysBackAndLosesNone) {
  const std::string twenty(20, 'k');
  const Played played = Play("'" + twenty + "' shot:typed", 30, 20);
  ASSERT_EQ(played.keys.size(), 20u);
  // Fifteen keys fit before the program reads; the rest wait for room.
  EXPECT_EQ(played.keys.front().first, 30u);
  ASSERT_EQ(played.written.size(), 1u);
  EXPECT_GE(played.written[0].first, 30u);
}

TEST(ScriptPlayer, AFailedWriteEndsThePlayAndShotsLeftWaitForTheEnd) {
  const Played failed = Play("+2 shot:one 'a' shot:two", 0, 1, true);
  ASSERT_EQ(failed.written.size(), 2u);  // the failed shot, then "two" after the end
  EXPECT_EQ(failed.written[0], std::make_pair(uint64_t(3), std::string("one")));
  EXPECT_EQ(failed.written[1].second, "two");
  EXPECT_TRUE(failed.keys.empty());
}

}  // namespace
