#pragma once
// Keys typed faster than the program reads them, for the window and the terminal. The BIOS
// buffer holds 15 keys; the queue holds what comes after them, in order, and hands them on as
// the program makes room, so a paste arrives whole (the headless host's script waits the same
// way). It is bounded: a front end stops taking input while it is full (the terminal and the
// window system hold the rest), and a key added beyond it all the same is dropped, the caller
// beeping as the BIOS does at a full buffer. A repeat of a held key is dropped while keys wait, so
// holding a key down never piles up movement the program would play out long after the key was let
// go.
#include <cstddef>
#include <deque>

#include "pc/machine.h"

namespace host {

class Typeahead {
 public:
  static constexpr size_t kCapacity = 4096;
  enum class Result { kTaken, kDroppedRepeat, kDroppedFull };

  // A key after those that wait; `repeat` for an auto-repeat of a key held down.
  Result Add(pc::Machine& machine, pc::Key key, bool repeat);
  // Hands waiting keys to the machine while its buffer has room; call often (every frame).
  void Feed(pc::Machine& machine);
  bool Waiting() const { return !keys_.empty(); }
  // Keys that can still be added without one being dropped.
  size_t Room() const { return kCapacity - keys_.size(); }

 private:
  std::deque<pc::Key> keys_;
};

}  // namespace host
