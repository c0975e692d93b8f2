#pragma once
// The programs' modules: libraries they load only when a run wants what is in them, from
// lib/tessera/modules beside the program's bin directory (the build tree has the same layout).
#include <mutex>
#include <string>

namespace host {

// The entry point `symbol` of the module `file`, loaded once and kept for the rest of the
// process. Nullptr when it cannot be had; `error` then says why.
void* ModuleEntry(const char* file, const char* symbol, std::string& error);

// Why a module that was asked for could not be loaded, for the line after the run; empty while
// it could, or was not asked for.
class ModuleError {
 public:
  std::string Text() const {
    const std::lock_guard hold(mutex_);
    return text_;
  }
  void Keep(const std::string& text) {
    const std::lock_guard hold(mutex_);
    text_ = text;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The interface that the entry point `symbol` of `file` (a function of no arguments) returns;
// nullptr when the module cannot be had, the reason then kept in `why`.
template <typename Interface>
const Interface* ModuleInterface(const char* file, const char* symbol, ModuleError& why) {
  std::string error;
  void* entry = ModuleEntry(file, symbol, error);
  if (entry == nullptr) {
    why.Keep(error);
    return nullptr;
  }
  return reinterpret_cast<const Interface* (*)()>(entry)();
}

}  // namespace host
