#pragma once
// The eight answers of one application, held in memory from the form to the file.
#include <string>

namespace enlist {

struct ApplicationAnswers {
  std::string Alias;             // at most 68 characters
  std::string RealName;          // 64
  std::string Phone;             // 255, though a console line holds only 126
  std::string Skills;            // 67
  std::string SkillsLine2;       // 75
  std::string Rating;            // 2
  std::string Affiliations;      // 59
  std::string PastAffiliations;  // 61
};

}  // namespace enlist
