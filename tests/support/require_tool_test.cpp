// REQUIRE_TOOL: a test that runs a missing tool is skipped, unless CI is set, where it fails;
// with the tool on PATH the test goes on. What the macro records is caught here instead of
// reaching this test's own result.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace {

// Sets or clears CI for one scope, and puts it back as it was.
class ScopedCi {
 public:
  explicit ScopedCi(bool set) {
    if (const char* value = std::getenv("CI")) before_ = value;
    if (set) {
      setenv("CI", "true", 1);
    } else {
      unsetenv("CI");
    }
  }
  ~ScopedCi() {
    if (before_) {
      setenv("CI", before_->c_str(), 1);
    } else {
      unsetenv("CI");
    }
  }
  ScopedCi(const ScopedCi&) = delete;
  ScopedCi& operator=(const ScopedCi&) = delete;

 private:
  std::optional<std::string> before_;
};

bool wentOn = false;

void NeedsTool(const char* tool) {
  wentOn = false;
  REQUIRE_TOOL(tool);
  wentOn = true;
}

TEST(RequireTool, SkipsOrFailsWithoutTheToolAndGoesOnWithIt) {
  struct Case {
    const char* tool;
    bool ci;
    bool goesOn;
    std::optional<testing::TestPartResult::Type> recorded;
  };
  const Case cases[] = {
      {"tessera-no-such-tool", false, false, testing::TestPartResult::kSkip},
      {"tessera-no-such-tool", true, false, testing::TestPartResult::kFatalFailure},
      {"sh", false, true, std::nullopt},
      {"sh", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::TestPartResultArray results;
    {
      const ScopedCi ci(c.ci);
      const testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      NeedsTool(c.tool);
    }
    const std::string what = std::string(c.tool) + (c.ci ? " under CI" : "");
    EXPECT_EQ(wentOn, c.goesOn) << what;
    ASSERT_EQ(results.size(), c.recorded ? 1 : 0) << what;
    if (c.recorded) {
      EXPECT_EQ(results.GetTestPartResult(0).type(), *c.recorded) << what;
      EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(c.tool), std::string::npos)
          << what;
    }
  }
}

}  // namespace
