// The lines of a behaviour tree: statement rows, continuation rows, header
// rows, and the constraint and verdict annotations.
#pragma once

#include <string_view>

#include "listing.h"
#include "scanner.h"

namespace kestrafon {

// Handles one line inside a test that the scanner does not handle itself:
// "$BehaviourLine", "$LabelId", "$Header", "$End_BehaviourLine", "$Line",
// "$VerdictId", "$Cref", and any other line as a possible continuation of
// the open statement.
void handle_in_test_line(ScanState& state, std::string_view line, Listing& listing);
// The same for a line whose tag_view the scanner has already taken.
void handle_in_test_line(ScanState& state, std::string_view line, std::string_view tagged,
                         Listing& listing);

// The number between the brackets of a "$Line" line, read as atoi reads it
// but saturated to the int range: the digits after the last "[" that comes
// before the first "]". 0 when there is no such "[" or no "]".
int indentation_level(std::string_view line);

// What follows the first "]" of the line; without any "]", the line after
// the five characters of the "$Line" tag (`line` starts at its "$" then).
std::string_view statement_text(std::string_view stripped_line);

}  // namespace kestrafon
