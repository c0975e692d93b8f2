// The FM library over AdPlug: its Nuked OPL3 core as the card's chip, and its HSC player
// writing to a port of the caller's.
#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/nemuopl.h>
#include <adplug/opl.h>
#include <binstr.h>

#include <string>

#include "pc/fm_library.h"

namespace pc {
namespace {

class NukedChip final : public FmChip {
 public:
  explicit NukedChip(int rate) : chip_(rate) {}
  void Write(int reg, int value) override { chip_.write(reg, value); }
  void Init() override { chip_.init(); }
  void Update(int16_t* stereo, int frames) override { chip_.update(stereo, frames); }

 private:
  CNemuopl chip_;
};

// The port as AdPlug's players see a chip.
class PortChip final : public Copl {
 public:
  explicit PortChip(FmPort& port) : port_(port) { currType = TYPE_OPL2; }
  void write(int reg, int val) override { port_.Write(reg, val); }
  void init() override { port_.Init(); }

 private:
  FmPort& port_;
};

// The name AdPlug is given for the module: it picks the HSC loader by the extension.
constexpr const char* kModuleName = "music.hsc";

// A file provider over one block of memory: AdPlug reads the module without a file.
class MemoryProvider final : public CFileProvider {
 public:
  MemoryProvider(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  binistream* open(std::string name) const override {
    if (name != kModuleName) return nullptr;
    // binisstream only reads through the pointer; the loader copies what it needs.
    auto* stream = new binisstream(const_cast<uint8_t*>(data_), size_);
    stream->setFlag(binio::BigEndian, false);
    stream->setFlag(binio::FloatIEEE);
    return stream;
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class AdPlugHscTune final : public HscTune {
 public:
  explicit AdPlugHscTune(FmPort& port) : chip_(port), player_(&chip_) {}
  bool Load(const uint8_t* module, size_t size) override {
    const MemoryProvider provider(module, size);
    return player_.load(kModuleName, provider);
  }
  // The end-of-song flag only reports the first loop; playback goes on looping.
  void Update() override { player_.update(); }

 private:
  PortChip chip_;
  ChscPlayer player_;
};

std::unique_ptr<FmChip> MakeChip(int rate) {
  return std::make_unique<NukedChip>(rate);
}

std::unique_ptr<HscTune> MakeHscTune(FmPort& port) {
  return std::make_unique<AdPlugHscTune>(port);
}

constexpr FmLibrary kLibrary{MakeChip, MakeHscTune};

}  // namespace
}  // namespace pc

extern "C" const pc::FmLibrary* TesseraFmLibrary() {
  return &pc::kLibrary;
}
