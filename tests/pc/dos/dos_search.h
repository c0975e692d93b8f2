#pragma once
// A search's whole listing as the tests of DOS's find first/next look at it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"

namespace testing_support {

struct Found {
  std::string name;
  uint8_t attr;
  uint32_t size;
  bool operator==(const Found&) const = default;
};

inline void PrintTo(const Found& found, std::ostream* out) {
  *out << found.name << "/" << int(found.attr) << "/" << found.size;
}

// Every entry a search finds; `firstStatus` gets the status of the find first.
inline std::vector<Found> List(pc::Dos& dos, std::string_view pattern,
                               uint8_t attr = pc::kAttrDirectory, int* firstStatus = nullptr) {
  std::vector<Found> found;
  pc::SearchRec rec;
  int status = dos.FindFirst(pattern, attr, rec);
  if (firstStatus != nullptr) *firstStatus = status;
  while (status == pc::kDosOk) {
    found.push_back({rec.name, rec.attr, rec.size});
    status = dos.FindNext(rec);
  }
  EXPECT_TRUE(found.empty() || status == pc::kDosNoMoreFiles) << pattern << ": " << status;
  return found;
}

inline std::vector<std::string> Names(pc::Dos& dos, std::string_view pattern,
                                      uint8_t attr = pc::kAttrDirectory) {
  std::vector<std::string> names;
  for (const Found& found : List(dos, pattern, attr)) names.push_back(found.name);
  return names;
}

}  // namespace testing_support
