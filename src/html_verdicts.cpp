/*
 * Turns a verdict's text into the class names of its cell, first by exact spelling, then by the
 * trimming rule, so a spelling added to the switch must give the same answer in both.
 */
#include "html_verdicts.h"

#include "html_text.h"

namespace kestrafon {

std::string_view verdict_classes_plain(std::string_view verdict) {
  verdict = trim_blanks(verdict);
  // The size test comes first because front() and back() need a non-empty text.
  bool prelim = verdict.size() >= 2 && verdict.front() == '(' && verdict.back() == ')';
  // Only one pair comes off: "( PASS )" gives "pass prelim", while "((P))" leaves "(P)", which
  // matches nothing below.
  if (prelim) verdict = trim_blanks(verdict.substr(1, verdict.size() - 2));
  if (verdict == "P" || verdict == "PASS") return prelim ? "pass prelim" : "pass";
  if (verdict == "F" || verdict == "FAIL") return prelim ? "fail prelim" : "fail";
  if (verdict == "I" || verdict == "INCONC") return prelim ? "inconc prelim" : "inconc";
  return {};
}

// Most verdicts stand without blanks: each form compared whole with the
// verdicts of its size; anything else takes the plain rule.
std::string_view verdict_classes(std::string_view verdict) {
  switch (verdict.size()) {
    case 1:
      if (verdict[0] == 'P') return "pass";
      if (verdict[0] == 'F') return "fail";
      if (verdict[0] == 'I') return "inconc";
      break;
    case 3:
      if (verdict == "(P)") return "pass prelim";
      if (verdict == "(F)") return "fail prelim";
      if (verdict == "(I)") return "inconc prelim";
      break;
    case 4:
      if (verdict == "PASS") return "pass";
      if (verdict == "FAIL") return "fail";
      break;
    case 6:
      if (verdict == "INCONC") return "inconc";
      if (verdict == "(PASS)") return "pass prelim";
      if (verdict == "(FAIL)") return "fail prelim";
      break;
    case 8:
      if (verdict == "(INCONC)") return "inconc prelim";
      break;
    default:
      break;
  }
  // A text of a listed size can land here too: "P" with two blanks has size 3 and still gives
  // "pass".
  return verdict_classes_plain(verdict);
}

}  // namespace kestrafon
