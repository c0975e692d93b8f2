// scripts/setup-debian.sh: the packages each verb of build.sh needs, as --list prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::vector<std::string> Listed(const std::string& verb) {
  const ProcessResult list = RunProcess(
      {"/bin/sh", (fs::path(SOURCE_DIR) / "scripts" / "setup-debian.sh").string(), "--list", verb});
  EXPECT_EQ(list.exitCode, 0) << verb << ": " << list.err;
  std::vector<std::string> packages;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) packages.push_back(line);
  return packages;
}

// A release's version as a part of a package's name of its own: "libclang-rt-14-dev" has one,
// "libsdl2-dev" and "zlib1g-dev" have none.
bool NamesARelease(const std::string& name) {
  std::istringstream parts(name);
  std::string part;
  std::getline(parts, part, '-');  // the first part is the name itself
  while (std::getline(parts, part, '-')) {
    if (!part.empty() && part.find_first_not_of("0123456789.") == std::string::npos) return true;
  }
  return false;
}

bool Has(const std::vector<std::string>& packages, const std::string& name) {
  return std::find(packages.begin(), packages.end(), name) != packages.end();
}

// What only the web page, its browser test, the sanitizers and clang's fuzzing, or the release
// checks need.
const char* const kNotForRunning[] = {"emscripten", "nodejs",          "npm",    "chromium",
                                      "clang",      "libclang-rt-dev", "lintian"};

TEST(SetupDebian, RunNeedsNoWebBrowserOrSanitizerPackage) {
  const std::vector<std::string> run = Listed("run");
  ASSERT_FALSE(run.empty());
  for (const char* name : kNotForRunning) EXPECT_FALSE(Has(run, name)) << name;
  // Nor what only the tests use.
  for (const char* name : {"libgtest-dev", "xvfb", "tmux"}) EXPECT_FALSE(Has(run, name)) << name;
  for (const char* name : {"cmake", "libsdl2-dev", "libadplug-dev", "libarchive-dev", "unifont"}) {
    EXPECT_TRUE(Has(run, name)) << name;
  }
  // The check of names below, on the pin it replaced and on names that only hold digits.
  EXPECT_TRUE(NamesARelease("libclang-rt-14-dev"));
  EXPECT_FALSE(NamesARelease("libsdl2-dev"));
  EXPECT_FALSE(NamesARelease("zlib1g-dev"));
  // Each name once.
  std::vector<std::string> sorted = run;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

struct VerbCase {
  const char* verb;
  std::vector<std::string> adds;  // packages the verb needs beyond running
  std::vector<std::string> leavesOut;
};

void PrintTo(const VerbCase& verbCase, std::ostream* out) {
  *out << verbCase.verb;
}

class SetupVerb : public testing::TestWithParam<VerbCase> {};

// Every verb builds the programs first, so it needs what running does, and then its own.
TEST_P(SetupVerb, AddsItsOwnPackagesToWhatRunningNeeds) {
  const VerbCase& verbCase = GetParam();
  const std::vector<std::string> packages = Listed(verbCase.verb);
  for (const std::string& name : Listed("run")) EXPECT_TRUE(Has(packages, name)) << name;
  for (const std::string& name : verbCase.adds) EXPECT_TRUE(Has(packages, name)) << name;
  for (const std::string& name : verbCase.leavesOut) EXPECT_FALSE(Has(packages, name)) << name;
  for (const std::string& name : packages) {
    EXPECT_FALSE(NamesARelease(name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupVerb,
    testing::Values(
        VerbCase{"build", {}, {"libgtest-dev", "emscripten", "chromium", "clang"}},
        VerbCase{"test",
                 {"libgtest-dev", "libgmock-dev", "xvfb", "tmux", "dpkg-dev"},
                 {"emscripten", "chromium", "clang"}},
        VerbCase{"sanitize", {"libgtest-dev", "xvfb"}, {"emscripten", "chromium"}},
        VerbCase{"fuzz", {"clang", "libclang-rt-dev"}, {"emscripten", "chromium", "xvfb"}},
        VerbCase{"web", {"emscripten", "nodejs"}, {"chromium", "clang", "libgtest-dev"}},
        VerbCase{"web-test", {"emscripten", "chromium"}, {"clang", "libgtest-dev"}},
        VerbCase{"package", {"dpkg-dev"}, {"emscripten", "chromium", "clang", "libgtest-dev"}},
        VerbCase{"ci", {"lintian", "emscripten", "chromium", "clang", "libgtest-dev"}, {}}),
    [](const testing::TestParamInfo<VerbCase>& testCase) {
      std::string name = testCase.param.verb;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(SetupDebian, RefusesAVerbItDoesNotKnow) {
  const ProcessResult list = RunProcess(
      {"/bin/sh", (fs::path(SOURCE_DIR) / "scripts" / "setup-debian.sh").string(), "--list", "x"});
  EXPECT_EQ(list.exitCode, 2);
  EXPECT_EQ(list.out, "");
  EXPECT_NE(list.err.find("no verb x"), std::string::npos) << list.err;
}

}  // namespace
