/*
 * A ring of keys under one mutex: keys enter at head_ + count_ and leave at head_, so they come
 * out in order.
 */
#include "pc/keyboard.h"

namespace pc {

bool Keyboard::Push(Key key) {
  std::lock_guard lock(mutex_);
  if (count_ == kCapacity) return false;
  // With head_ 13 and count_ 4 the key lands in slot 2.
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

bool Keyboard::Pop(Key& key) {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

bool Keyboard::HasKey() const {
  std::lock_guard lock(mutex_);
  return count_ > 0;
}

int Keyboard::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void Keyboard::Clear() {
  std::lock_guard lock(mutex_);
  head_ = 0;
  count_ = 0;
}

}  // namespace pc
