#pragma once
// The entry form: rows 12-21 below the header image, with a label, ": " and a guide of dots
// per field, and the eight answers read at their input cells.
#include <array>
#include <cstdint>
#include <string_view>

#include "enlist/answers.h"
#include "units/console.h"

namespace enlist {

constexpr uint8_t kLabelColour = 3;      // cyan
constexpr uint8_t kSeparatorColour = 8;  // dark grey
constexpr uint8_t kGuideColour = 11;     // light cyan; the answers echo in it too

constexpr uint8_t kFormFirstRow = 12;

struct FormField {
  std::string ApplicationAnswers::*Answer;
  uint16_t MaxLength;
  std::string_view Label;  // empty: the guide alone, with no ": " either
  std::string_view Guide;
  bool BlankRowAfter;  // the form leaves the next row empty
  uint8_t InputColumn;
  uint8_t InputRow;
  std::string_view FilePrefix;  // what stands before the answer in wug.app
};

namespace detail {
inline constexpr std::string_view kDots =
    "..............................................................................";  // 78
}  // namespace detail

static_assert(detail::kDots.size() == 78);

constexpr std::string_view Dots(size_t count) {
  return detail::kDots.substr(0, count);
}

// The fields in the order the form shows and reads them and the file writes them.
inline constexpr std::array<FormField, 8> FormFields = {{
    {&ApplicationAnswers::Alias, 68, "   al1as", Dots(68), false, 11, 12, "alias: "},
    {&ApplicationAnswers::RealName, 64, "   r3al nam3", Dots(64), false, 15, 13, "real name: "},
    {&ApplicationAnswers::Phone, 255, "   fone #", "...-...-....", true, 12, 14, "fone #: "},
    {&ApplicationAnswers::Skills, 67, "   sk1lls", Dots(67), false, 12, 16, "skills: "},
    {&ApplicationAnswers::SkillsLine2, 75, "",
     "   ...........................................................................", false, 4, 17,
     "   "},
    {&ApplicationAnswers::Rating, 2, "   rat1ng at sk1lls (0-10)", Dots(2), true, 29, 18,
     "rating of work: "},
    {&ApplicationAnswers::Affiliations, 59, "   curr3nt aff1lz", Dots(59), false, 20, 20,
     "affilz: "},
    {&ApplicationAnswers::PastAffiliations, 61, "   past aff1lz", Dots(62), false, 17, 21,
     "past affilz: "},
}};

// Draws rows 12-21 from column 1 of row 12 on and leaves the guide colour set.
void DrawForm(units::Console& console);

// Reads the eight answers, each at its input cell (the cursor stands at the first already).
void ReadAnswers(units::Console& console, ApplicationAnswers& answers);

}  // namespace enlist
