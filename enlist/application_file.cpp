/*
 * Lays the application out as string views, then writes them piece by piece through a DOS text
 * file. The views borrow the answers' characters, so the answers must stay alive and unchanged
 * until the last write. Every file operation's status goes through one check, tagged with the step
 * it belongs to.
 */
#include "enlist/application_file.h"

#include "enlist/form.h"
#include "pc/runtime/files.h"

namespace enlist {
namespace {

constexpr std::string_view kTitle = "               wug application generator";
constexpr std::string_view kAuthorCredit = " - by the wug crew";
constexpr std::string_view kSendTo = "    send this over to the sysop of ";
constexpr std::string_view kWhq = " (wug whq, ";
constexpr std::string_view kSamples =
    "              remember to include 2 - 5 samples of your latest work.       ";
static_assert(kTitle.size() == 40 && kSendTo.size() == 35 && kWhq.size() == 11);
static_assert(kSamples.size() == 75);

// Where a failed operation stands, for the location in the run-time error line: the create,
// line n at kLineSiteBase + n, the close.
constexpr uint16_t kFileSegment = 0x0000;
constexpr uint16_t kCreateSite = 0x0100;
constexpr uint16_t kLineSiteBase = 0x0110;
constexpr uint16_t kCloseSite = 0x0200;

// A failed status ends the run inside RunTimeError, so callers carry on without testing anything.
void Check(units::Console& console, int status, uint16_t site) {
  if (status != pc::kDosOk) console.RunTimeError(status, kFileSegment, site);
}

}  // namespace

std::array<ApplicationLine, kApplicationLines> ApplicationFileLines(
    const ApplicationAnswers& answers) {
  const std::string_view rule(reinterpret_cast<const char*>(RuleLine.data()), RuleLine.size());
  std::array<ApplicationLine, kApplicationLines> lines{};
  lines[0].Pieces = {rule};
  lines[1].Pieces = {kTitle, kAuthorCredit};
  lines[2].Pieces = {rule};
  // Eight fields fill indexes 3 to 10 exactly; a ninth would be overwritten by the rule at 11.
  for (size_t i = 0; i < FormFields.size(); ++i) {
    lines[3 + i].Pieces = {FormFields[i].FilePrefix, answers.*FormFields[i].Answer};
  }
  lines[11].Pieces = {rule};
  lines[12].Pieces = {kSendTo, HeadquartersBoardName, kWhq, HeadquartersBoardPhone};
  lines[13].Pieces = {kSamples};
  lines[14].Pieces = {rule};
  return lines;
}

void WriteApplicationFile(pc::Dos& dos, units::Console& console,
                          const ApplicationAnswers& answers) {
  pc::TextFile file(dos);
  Check(console, file.Create(ApplicationFileName), kCreateSite);
  const auto lines = ApplicationFileLines(answers);
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto site = uint16_t(kLineSiteBase + n + 1);
    for (std::string_view piece : lines[n].Pieces) {
      // Unused slots and blank answers are empty views; they cause no write, yet the line still
      // gets its end.
      if (!piece.empty()) Check(console, file.Write(piece), site);
    }
    Check(console, file.WriteLineEnd(), site);
  }
  Check(console, file.Close(), kCloseSite);
}

}  // namespace enlist
