// Text a front end receives as UTF-8, as the BIOS keys that type it.
#include "host/common/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table. The name becomes the end of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<uint8_t> characters;  // code page 437
};

class KeysForText : public testing::TestWithParam<TextCase> {};

// Compares characters alone, in order: input that types nothing must leave no key behind, not even
// a placeholder.
TEST_P(KeysForText, TypesEachPrintableCharacterCodePage437Has) {
  const TextCase& c = GetParam();
  std::vector<uint8_t> typed;
  for (const pc::Key key : host::KeysForText(c.utf8)) typed.push_back(key.character);
  EXPECT_EQ(typed, c.characters);
}

// C3 A9 is U+00E9, 82h in the code page; E2 82 AC, the euro sign, has no place there and drops
// out. The literals are split because a following "a" or "b" would be read as another hex digit of
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeysForText,
    testing::Values(TextCase{"Ascii", "aZ 1-", {'a', 'Z', ' ', '1', '-'}},
                    TextCase{"Accented", "\xc3\xa9t\xc3\xa9", {0x82, 't', 0x82}},
                    TextCase{"OutsideCodePage437",
                             "a\xe2\x82\xac"
                             "b",
                             {'a', 'b'}},
                    TextCase{"ControlCharacters", "a\tb\r", {'a', 'b'}},
                    TextCase{"InvalidUtf8",
                             "\xff"
                             "a\xc3",
                             {'a'}}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST(KeysForTextScanCodes, ALetterKeepsItsKeysScanCode) {
  const auto keys = host::KeysForText("a");
  // Stops here on an empty result, before keys[0] is read.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scanCode, 0x1E);
}

}  // namespace
