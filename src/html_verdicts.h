// The verdicts of a page: the classes its verdict cells are drawn by.
#pragma once

#include <string_view>

namespace kestrafon {

// The classes of a verdict cell for the verdict text, blanks at either end
// not counted: "pass" for P or PASS, "fail" for F or FAIL, "inconc" for I or
// INCONC, each with " prelim" when in parentheses, such as "(PASS)"; empty
// for anything else. The plain rule is verdict_classes_plain; verdict_classes
// tells the verdicts without blanks first.
std::string_view verdict_classes(std::string_view verdict);
std::string_view verdict_classes_plain(std::string_view verdict);

}  // namespace kestrafon
