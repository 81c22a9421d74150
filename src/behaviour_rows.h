// The lines of a behaviour tree: statement rows, continuation rows, header
// rows, and the constraint and verdict annotations.
#pragma once

#include <string_view>

#include "listing.h"
#include "scanner.h"

namespace kestrafon {

// The handlers of handle_in_test_line, one per kind of line; `tagged` is the
// line from its "$" on. Those of the frequent lines that mostly change only
// a flag are inline, as the scanner runs them for nearly every line.
void handle_header_line(std::string_view tagged, Listing& listing);
void handle_statement_line(ScanState& state, std::string_view line, std::string_view tagged,
                           Listing& listing);

// Keeps the label of a "$LabelId" line longer than nine characters.
void set_label(ScanState& state, std::string_view tagged);

inline void handle_label_line(ScanState& state, std::string_view tagged) {
  state.has_label = true;
  // "$LabelId", one separator, then the label; most label lines have none.
  if (tagged.size() > 9) set_label(state, tagged);
}

inline void handle_verdict_line(ScanState& state, std::string_view tagged, Listing& listing) {
  // "$VerdictId", one separator, then the verdict: P, F and I count too.
  std::string_view stripped = strip_line_break(tagged);
  if (stripped.size() > 11) write_verdict(listing, stripped.substr(11));
  state.statement_open = false;
}

inline void handle_constraint_line(ScanState& state, std::string_view tagged, Listing& listing) {
  // "$Cref", one separator, then the constraint reference.
  std::string_view stripped = strip_line_break(tagged);
  if (stripped.size() > 6) write_constraint(listing, stripped.substr(6));
  state.statement_open = false;
}

// A line that continues the open statement.
void handle_continuation_line(ScanState& state, std::string_view line, Listing& listing);

// Handles one line inside a test that the scanner does not handle itself:
// "$BehaviourLine", "$LabelId", "$Header", "$End_BehaviourLine", "$Line",
// "$VerdictId", "$Cref", and any other line as a possible continuation of
// the open statement. `t` is the line's tag_view, which the scanner has
// taken already.
inline void handle_in_test_line(ScanState& state, std::string_view line, std::string_view t,
                                Listing& listing) {
  switch (tag_letter(t)) {
    case 'B':
      if (has_tag(t, "$BehaviourLine")) {
        state.has_label = false;
        state.label.clear();
        return;
      }
      break;
    case 'L':
      if (has_tag(t, "$LabelI")) return handle_label_line(state, t);
      if (has_tag(t, "$Line")) return handle_statement_line(state, line, t, listing);
      break;
    case 'H':
      if (has_tag(t, "$Header")) return handle_header_line(t, listing);
      break;
    case 'E':
      if (has_tag(t, "$End_BehaviourLine")) {
        state.statement_open = false;
        return;
      }
      break;
    case 'V':
      if (has_tag(t, "$VerdictId")) return handle_verdict_line(state, t, listing);
      break;
    case 'C':
      if (has_tag(t, "$Cref")) return handle_constraint_line(state, t, listing);
      break;
    default:
      break;
  }
  if (state.statement_open) handle_continuation_line(state, line, listing);
}

inline void handle_in_test_line(ScanState& state, std::string_view line, Listing& listing) {
  handle_in_test_line(state, line, tag_view(line), listing);
}

// The number between the brackets of a "$Line" line, read as atoi reads it
// but saturated to the int range: the digits after the last "[" that comes
// before the first "]". 0 when there is no such "[" or no "]".
int indentation_level(std::string_view line);

// What follows the first "]" of the line; without any "]", the line after
// the five characters of the "$Line" tag (`line` starts at its "$" then).
std::string_view statement_text(std::string_view stripped_line);

}  // namespace kestrafon
