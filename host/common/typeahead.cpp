/*
 * Passes keys to the BIOS buffer in typing order, queueing those it refuses.
 */
#include "host/common/typeahead.h"

namespace host {

Typeahead::Result Typeahead::Add(pc::Machine& machine, pc::Key key, bool repeat) {
  Feed(machine);
  // Keys may still wait after Feed; pushing past them would reorder the typing.
  if (keys_.empty() && machine.BiosServices().PushKey(key)) return Result::kTaken;
  if (repeat) return Result::kDroppedRepeat;
  if (keys_.size() >= kCapacity) return Result::kDroppedFull;
  keys_.push_back(key);
  return Result::kTaken;
}

void Typeahead::Feed(pc::Machine& machine) {
  while (!keys_.empty() && machine.BiosServices().PushKey(keys_.front())) keys_.pop_front();
}

}  // namespace host
