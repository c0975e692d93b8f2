// The SDL module's entry point: the window front end and SDL's sound.
#include "host/common/front_ends.h"
#include "host/common/sdl_module.h"
#include "host/window/sdl_audio.h"

namespace {

std::unique_ptr<host::SoundDevice> MakeSdlAudio(pc::Machine& machine) {
  return std::make_unique<host::SdlAudio>(machine);
}

constexpr host::SdlModule kModule{&host::RunWindow, &MakeSdlAudio};

}  // namespace

extern "C" const host::SdlModule* TesseraSdlModule() {
  return &kModule;
}
