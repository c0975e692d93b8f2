// The typeahead queue of the window and the terminal: keys beyond the BIOS's 15 wait in order
// until the program makes room, repeats of a held key are dropped while keys wait, and the
// queue is bounded.
#include "host/common/typeahead.h"

#include <gtest/gtest.h>

#include <string>

#include "host/common/keys.h"

namespace {

using host::Typeahead;

std::string TakeAll(pc::Machine& machine) {
  std::string taken;
  pc::Key key;
  while (machine.BiosServices().Keys().Pop(key))
    taken += char(key.character != 0 ? key.character : '^');
  return taken;
}

TEST(Typeahead, KeysBeyondTheBufferWaitAndArriveInOrder) {
  pc::Machine machine;
  Typeahead typeahead;
  std::string typed;
  for (int i = 0; i < 2000; ++i) typed += char('a' + i % 26);
  for (char c : typed) {
    EXPECT_EQ(typeahead.Add(machine, host::KeyForCharacter(uint8_t(c)), false),
              Typeahead::Result::kTaken);
  }
  EXPECT_TRUE(typeahead.Waiting());
  std::string arrived;
  while (arrived.size() < typed.size()) {
    const size_t before = arrived.size();
    arrived += TakeAll(machine);  // the program reads what the buffer holds
    typeahead.Feed(machine);
    ASSERT_GT(arrived.size(), before);
  }
  EXPECT_EQ(arrived, typed);
  EXPECT_FALSE(typeahead.Waiting());
}

TEST(Typeahead, RepeatsAreDroppedWhileKeysWaitAndTheQueueIsBounded) {
  pc::Machine machine;
  Typeahead typeahead;
  const pc::Key down{0, pc::kScanDown};
  struct Step {
    const char* what;
    int count;
    bool repeat;
    Typeahead::Result last;
  };
  const Step steps[] = {
      {"repeats into a buffer with room", 15, true, Typeahead::Result::kTaken},
      {"a repeat at a full buffer", 1, true, Typeahead::Result::kDroppedRepeat},
      {"presses at a full buffer wait", int(Typeahead::kCapacity), false,
       Typeahead::Result::kTaken},
      {"a press beyond the queue", 1, false, Typeahead::Result::kDroppedFull},
      {"a repeat beyond the queue", 1, true, Typeahead::Result::kDroppedRepeat},
  };
  for (const Step& step : steps) {
    Typeahead::Result result{};
    for (int i = 0; i < step.count; ++i) result = typeahead.Add(machine, down, step.repeat);
    EXPECT_EQ(result, step.last) << step.what;
  }
  // Once the program has read the buffer, the queue moves up but a repeat still waits its turn.
  pc::Key key;
  while (machine.BiosServices().Keys().Pop(key)) {
  }
  EXPECT_EQ(typeahead.Add(machine, down, true), Typeahead::Result::kDroppedRepeat);
  EXPECT_EQ(machine.BiosServices().Keys().Count(), pc::Keyboard::kCapacity);
}

}  // namespace
