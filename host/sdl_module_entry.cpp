// The SDL module's entry point: the window front end and SDL's sound.
#include "host/front_ends.h"
#include "host/sdl_audio.h"
#include "host/sdl_module.h"

namespace {

std::unique_ptr<host::SoundDevice> MakeSdlAudio(pc::Machine& machine) {
  return std::make_unique<host::SdlAudio>(machine);
}

constexpr host::SdlModule kModule{&host::RunWindow, &MakeSdlAudio};

}  // namespace

extern "C" const host::SdlModule* TesseraSdlModule() {
  return &kModule;
}
