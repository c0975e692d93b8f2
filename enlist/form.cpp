/*
 * Draws the entry form and reads its answers, both by walking the FormFields table, so one table
 * fixes order, text and geometry. DrawForm does not use the stored input cells; it lets each
 * written line move the cursor down, while ReadAnswers jumps to those cells. A static_assert
 * replays the layout at compile time to keep the two in agreement.
 */
#include "enlist/form.h"

namespace enlist {
namespace {

// Each input cell lies right after its row's label, ": " and nothing else.
constexpr bool InputCellsFollowLabels() {
  uint8_t row = kFormFirstRow;
  for (const FormField& field : FormFields) {
    const size_t separator = field.Label.empty() ? 0 : 2;
    // Columns count from 1, so alias gets 1 + 8 + 2 = 11, its InputColumn.
    const size_t guideColumn = 1 + field.Label.size() + separator;
    const size_t guideStart = field.Label.empty() ? field.Guide.find('.') + 1 : guideColumn;
    if (field.InputRow != row || field.InputColumn != guideStart) return false;
    if (field.Label.size() + separator + field.Guide.size() > 78) return false;
    row = uint8_t(row + (field.BlankRowAfter ? 2 : 1));
  }
  return row == 22;
}
static_assert(InputCellsFollowLabels());

}  // namespace

void DrawForm(units::Console& console) {
  console.GotoCell(1, kFormFirstRow);
  for (const FormField& field : FormFields) {
    if (!field.Label.empty()) {
      console.SetForeground(kLabelColour);
      console.ConsoleWrite(field.Label);
      console.SetForeground(kSeparatorColour);
      console.ConsoleWrite(": ");
    }
    console.SetForeground(kGuideColour);
    console.ConsoleWriteLine(field.Guide);
    if (field.BlankRowAfter) console.ConsoleWriteLine();
  }
}

void ReadAnswers(units::Console& console, ApplicationAnswers& answers) {
  for (const FormField& field : FormFields) {
    console.GotoCell(field.InputColumn, field.InputRow);
    answers.*field.Answer = console.ConsoleReadLine(field.MaxLength);
  }
}

}  // namespace enlist
