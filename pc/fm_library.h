#pragma once
// The FM library (AdPlug: its OPL2 emulator and its HSC player), apart from the rest of the
// machine: it is hundreds of classes the loader binds at start, which a run that plays no
// sound (a piece rendered, --version) has no use for. A program links it when it is built in
// (the web page, the tests) and otherwise loads it, as a module, the first time the card or a
// player is wanted. The machine sees only this interface; who finds the library is the host's
// say.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc {

// One emulated OPL2.
class FmChip {
 public:
  virtual ~FmChip() = default;
  virtual void Write(int reg, int value) = 0;
  virtual void Init() = 0;
  // `frames` interleaved stereo pairs at the rate the chip was made for.
  virtual void Update(int16_t* stereo, int frames) = 0;
};

// The card a player writes to.
class FmPort {
 public:
  virtual void Write(int reg, int value) = 0;
  // Every register to zero, as a player does before it starts.
  virtual void Init() = 0;

 protected:
  ~FmPort() = default;
};

// An HSC-Tracker module's player, writing to the port it was made with.
class HscTune {
 public:
  virtual ~HscTune() = default;
  // Reads the module (its bytes are not kept) and rewinds; false when it is refused.
  virtual bool Load(const uint8_t* module, size_t size) = 0;
  // One tick of the song.
  virtual void Update() = 0;
};

struct FmLibrary {
  std::unique_ptr<FmChip> (*makeChip)(int rate);
  std::unique_ptr<HscTune> (*makeHscTune)(FmPort& port);
};

// The library built into this program, set before main() by the code that links it in.
void LinkFmLibrary(const FmLibrary* library);
// How to find the library when none is built in (the host's loader); asked once.
void SetFmLibraryLoader(const FmLibrary* (*load)());
// The library, found at the first call; nullptr when there is none to be had (no sound).
const FmLibrary* FindFmLibrary();

}  // namespace pc

// The library's one entry point, in the module and where it is linked in.
extern "C" const pc::FmLibrary* TesseraFmLibrary();
