#pragma once
// A library the machine uses through an interface of its own (the archive reader, the FM
// library), which a program either links in, registered before main(), or has the host load
// the first time it is wanted.
#include <mutex>

namespace pc {

template <typename Interface>
class LinkedOrLoaded {
 public:
  using Loader = const Interface* (*)();

  void Link(const Interface* linked) { linked_ = linked; }
  void SetLoader(Loader load) { loader_ = load; }
  // What is linked in, else what the loader gives at the first call; nullptr when neither.
  const Interface* Find() {
    if (linked_ != nullptr) return linked_;
    std::call_once(loading_, [this] { loaded_ = loader_ != nullptr ? loader_() : nullptr; });
    return loaded_;
  }

 private:
  const Interface* linked_ = nullptr;
  Loader loader_ = nullptr;
  std::once_flag loading_;
  const Interface* loaded_ = nullptr;
};

}  // namespace pc
