#pragma once
// SDL and the libraries behind it (X11, Wayland, the sound servers) live in a module of their
// own: the window front end and SDL's sound. The programs load it only when a window or sound
// through SDL is wanted, so a headless run, and a silent terminal run, never map them.
#include <memory>
#include <string>

#include "host/common/program.h"

namespace host {

// Sound on a host device while the program runs (in the module: SdlAudio).
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Call before the program starts. True when a device plays; false means silence.
  virtual bool Open() = 0;
  // Fades out and stops; call after the program has ended.
  virtual void Close() = 0;
  virtual void ToggleMute() = 0;
  virtual bool Playing() const = 0;
  // The BIOS's beep at a full keyboard buffer, over what plays; nothing without a device.
  virtual void Beep() = 0;
  // After the screen is given back: one line on stderr when Open() found no device.
  virtual void ReportSilence(const std::string& program) const = 0;
};

struct SdlModule {
  // False in `available` when no display can be opened.
  int (*runWindow)(pc::Machine& machine, const LaunchOptions& options, const ProgramInfo& program,
                   bool& available);
  std::unique_ptr<SoundDevice> (*makeSound)(pc::Machine& machine);
};

// The module, loaded once, from lib/tessera/modules beside the program's bin directory (the
// build tree has the same layout). Nullptr when it cannot be loaded; `error` then says why.
const SdlModule* LoadSdlModule(std::string& error);

}  // namespace host

// What the module exports: its one entry point.
extern "C" const host::SdlModule* TesseraSdlModule();
