// libFuzzer target for the terminal's key decoder. The bytes arrive twice: whole in one read,
// and cut into reads whose sizes the input's first byte chooses, all at one moment (so no Esc
// timeout falls between them). Both must give the same keys, and once the timeout has passed
// nothing may still wait. libFuzzer's timeout catches decoding that is not linear.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_keys.h"

namespace {

using host::TerminalInput;
using host::TerminalKeyDecoder;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool SameInputs(const std::vector<TerminalInput>& a, const std::vector<TerminalInput>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].key.character != b[i].key.character ||
        a[i].key.scanCode != b[i].key.scanCode) {
      return false;
    }
  }
  return true;
}

std::vector<TerminalInput> Decode(std::string_view bytes, size_t readSize) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalInput> out;
  const auto now = TerminalKeyDecoder::Clock::now();
  for (size_t at = 0; at < bytes.size(); at += readSize) {
    decoder.Feed(bytes.substr(at, readSize), now, out);
  }
  decoder.Tick(now + TerminalKeyDecoder::kEscTimeout, out);
  Require(decoder.Deadline() == TerminalKeyDecoder::Clock::time_point::max(),
          "input still waits after the timeout");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t readSize = size_t(data[0] % 16) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = Decode(bytes, bytes.size() + 1);
  const auto pieces = Decode(bytes, readSize);
  Require(SameInputs(whole, pieces), "reads cut elsewhere give other keys");
  return 0;
}
