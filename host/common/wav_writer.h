#pragma once
// 16-bit PCM WAV files. WavWriter streams frames to a file and fills in the sizes on Close;
// WriteWavFile writes a whole buffer at once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False when the file cannot be created.
  bool Open(const std::string& path, int sampleHz, int channels = 1);
  // `frames` frames of interleaved samples.
  bool Write(const int16_t* samples, size_t frames);
  // Writes the header's sizes and closes; false when anything failed on the way.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool WriteHeader();

  std::FILE* file_ = nullptr;
  int sampleHz_ = 0;
  int channels_ = 1;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, int sampleHz,
                  int channels = 1);

// Reads back a file that WavWriter wrote (16-bit PCM); false when it is not one.
bool ReadWavFile(const std::string& path, std::vector<int16_t>& samples, int& sampleHz,
                 int& channels);

}  // namespace host
