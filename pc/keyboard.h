#pragma once
// The BIOS keyboard buffer: 15 keys of (character, scan code), shared between the front end's
// thread, which puts keys in, and the program's thread, which takes them out.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace pc {

// Scan codes of the extended keys the programs read.
enum ScanCode : uint8_t {
  kScanEsc = 0x01,
  kScanBackspace = 0x0E,
  kScanTab = 0x0F,
  kScanEnter = 0x1C,
  kScanSpace = 0x39,
  kScanF1 = 0x3B,  // F1-F10 are 3Bh-44h
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
  kScanIns = 0x52,
  kScanDel = 0x53,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
};

struct Key {
  uint8_t character = 0;  // 0 for an extended key
  uint8_t scanCode = 0;
};

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // False when the buffer is full; the key is then lost, as on a PC.
  bool Push(Key key);
  bool Pop(Key& key);
  bool HasKey() const;
  int Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::array<Key, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace pc
