#pragma once
// Bytes at a place in an open file, read however many calls it takes.
#include <cstdint>
#include <vector>

namespace host {

// Up to `count` bytes from `offset`: fewer where the file ends. False with errno's value in
// `error` when a read fails.
bool ReadAt(int fd, uint64_t offset, uint64_t count, std::vector<uint8_t>& bytes, int& error);

// The last bytes of a file of `size` bytes that a SAUCE record and its comments may take.
bool ReadSauceTail(int fd, uint64_t size, std::vector<uint8_t>& tail, int& error);

}  // namespace host
