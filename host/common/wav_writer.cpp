/*
 * Streams 16-bit samples into a WAV file and reads such a file back. Open writes a header with a
 * data size of zero, Write appends samples and counts their bytes, and Close writes the header
 * again with the final count. A disk error on the way is kept in failed_, so the result of Close
 * still shows it.
 */
#include "host/common/wav_writer.h"

#include <array>
#include <cstring>
#include <limits>

namespace host {
namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
// The RIFF sizes are 32 bits; longer output is cut there.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - kHeaderBytes;

void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t* at) {
  return uint16_t(at[0] | at[1] << 8);
}
uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

WavWriter::~WavWriter() {
  Close();
}

bool WavWriter::Open(const std::string& path, int sampleHz, int channels) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  sampleHz_ = sampleHz;
  channels_ = channels;
  dataBytes_ = 0;
  // With dataBytes_ at zero this takes up the 44 bytes that Close fills in again; the samples
  // follow them.
  failed_ = !WriteHeader();
  return !failed_;
}

bool WavWriter::WriteHeader() {
  std::array<uint8_t, kHeaderBytes> h{};
  const uint32_t data = uint32_t(dataBytes_);
  // Bytes of one frame over its channels: 2 * 16 / 8 = 4 for stereo.
  const uint16_t blockAlign = uint16_t(channels_ * kBitsPerSample / 8);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, 8 bytes, so it is 36 plus the data.
  Put32(&h[4], uint32_t(kHeaderBytes - 8 + data));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);
  Put16(&h[20], kFormatPcm);
  Put16(&h[22], uint16_t(channels_));
  Put32(&h[24], uint32_t(sampleHz_));
  Put32(&h[28], uint32_t(sampleHz_) * blockAlign);
  Put16(&h[32], blockAlign);
  Put16(&h[34], kBitsPerSample);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], data);
  // The seek lets Open and Close share this method. After the write in Open the file position is
  // where the first sample belongs.
  return std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(h.data(), 1, h.size(), file_) == h.size();
}

bool WavWriter::Write(const int16_t* samples, size_t frames) {
  if (file_ == nullptr) return false;
  const size_t count = frames * size_t(channels_);
  // A block that would pass the limit is refused whole. failed_ stays as it was, so Close can
  // still succeed with the shorter file.
  if (dataBytes_ + count * 2 > kMaxDataBytes) return false;
  // Little-endian on disk whatever the host's order.
  std::array<uint8_t, 4096> buffer;
  for (size_t done = 0; done < count;) {
    // At most 2048 samples a round, as each takes two bytes of the buffer.
    const size_t n = std::min(buffer.size() / 2, count - done);
    for (size_t i = 0; i < n; ++i) Put16(&buffer[i * 2], uint16_t(samples[done + i]));
    if (std::fwrite(buffer.data(), 2, n, file_) != n) failed_ = true;
    done += n;
  }
  dataBytes_ += count * 2;
  return !failed_;
}

bool WavWriter::Close() {
  // A second Close, such as the destructor's after an explicit one, only repeats the outcome.
  if (file_ == nullptr) return !failed_;
  if (!WriteHeader()) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleHz,
                  int channels) {
  WavWriter writer;
  if (!writer.Open(path, sampleHz, channels)) return false;
  writer.Write(samples.data(), samples.size() / size_t(channels));
  return writer.Close();
}

bool ReadWavFile(const std::string& path, std::vector<int16_t>& samples, int& sampleHz,
                 int& channels) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::array<uint8_t, kHeaderBytes> h{};
  // The fields are looked up at fixed offsets, so a file with another chunk before "data" is
  // turned down.
  bool ok = std::fread(h.data(), 1, h.size(), file) == h.size() &&
            std::memcmp(&h[0], "RIFF", 4) == 0 && std::memcmp(&h[8], "WAVEfmt ", 8) == 0 &&
            Get16(&h[20]) == kFormatPcm && Get16(&h[34]) == kBitsPerSample &&
            std::memcmp(&h[36], "data", 4) == 0;
  if (ok) {
    channels = Get16(&h[22]);
    sampleHz = int(Get32(&h[24]));
    const uint32_t bytes = Get32(&h[40]);
    std::vector<uint8_t> raw(bytes);
    ok = std::fread(raw.data(), 1, raw.size(), file) == raw.size();
    samples.resize(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(Get16(&raw[i * 2]));
  }
  std::fclose(file);
  return ok;
}

}  // namespace host
