// The lines of a behaviour tree: statement rows, continuation rows, header
// rows, and the constraint and verdict annotations.
//
// The handlers are templates over the output type, written through the
// operations listed in output.h; the walk instantiates them for its output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "line_reader.h"

namespace kestrafon {

// What the rows remember from one line to the next. It is carried from one
// test to the next: only the walk's begin tag of a test resets the number,
// and the level of the latest statement row is also that of the walk's
// heading continuation rows.
struct RowState {
  std::int64_t statement_number = 0;
  bool has_label = false;
  std::string label;
  bool statement_open = false;
  int indent_level = 0;
};

// The number between the brackets of a "$Line" line, read as atoi reads it
// but saturated to the int range: the digits after the last "[" that comes
// before the first "]". 0 when there is no such "[" or no "]".
int indentation_level(std::string_view line);

// What follows the first "]" of the line; without any "]", the line after
// the five characters of the "$Line" tag (`line` starts at its "$" then).
std::string_view statement_text(std::string_view stripped_line);

// Keeps the label of a "$LabelId" line longer than nine characters.
void set_label(RowState& rows, std::string_view tagged);

// Counts the statement of a "$Line" line, opens it, sets its level and
// returns its text. `tagged` is the line from its "$" on.
std::string_view start_statement(RowState& rows, std::string_view line, std::string_view tagged);

// The handlers of handle_in_test_line, one per kind of line; `tagged` is the
// line from its "$" on. They are small, and the walk runs them for nearly
// every line.

inline void handle_label_line(RowState& rows, std::string_view tagged) {
  rows.has_label = true;
  // "$LabelId", one separator, then the label; most label lines have none.
  if (tagged.size() > 9) set_label(rows, tagged);
}

template <class Out>
void handle_header_line(std::string_view tagged, Out& out) {
  // "$Header", one separator, then the text with its line break.
  write_header_row(out, tagged.size() > 8 ? tagged.substr(8) : std::string_view());
}

template <class Out>
void handle_statement_line(RowState& rows, std::string_view line, std::string_view tagged,
                           Out& out) {
  std::string_view text = start_statement(rows, line, tagged);
  std::string_view label = rows.has_label ? std::string_view(rows.label) : std::string_view();
  write_statement_row(out, rows.statement_number, label, rows.indent_level, text);
}

template <class Out>
inline void handle_verdict_line(RowState& rows, std::string_view tagged, Out& out) {
  // "$VerdictId", one separator, then the verdict: P, F and I count too.
  std::string_view stripped = strip_line_break(tagged);
  if (stripped.size() > 11) write_verdict(out, stripped.substr(11));
  rows.statement_open = false;
}

template <class Out>
inline void handle_constraint_line(RowState& rows, std::string_view tagged, Out& out) {
  // "$Cref", one separator, then the constraint reference.
  std::string_view stripped = strip_line_break(tagged);
  if (stripped.size() > 6) write_constraint(out, stripped.substr(6));
  rows.statement_open = false;
}

// A line that continues the open statement.
template <class Out>
void handle_continuation_line(RowState& rows, std::string_view line, Out& out) {
  write_continuation_row(out, rows.indent_level, strip_line_break(line));
}

// Handles one line inside a test that the walk does not handle itself:
// "$BehaviourLine", "$LabelId", "$Header", "$End_BehaviourLine", "$Line",
// "$VerdictId", "$Cref", and any other line as a possible continuation of
// the open statement. `t` is the line's tag_view, which the walk has taken
// already.
template <class Out>
inline void handle_in_test_line(RowState& rows, std::string_view line, std::string_view t,
                                Out& out) {
  switch (tag_letter(t)) {
    case 'B':
      if (has_tag(t, "$BehaviourLine")) {
        rows.has_label = false;
        rows.label.clear();
        return;
      }
      break;
    case 'L':
      if (has_tag(t, "$LabelI")) return handle_label_line(rows, t);
      if (has_tag(t, "$Line")) return handle_statement_line(rows, line, t, out);
      break;
    case 'H':
      if (has_tag(t, "$Header")) return handle_header_line(t, out);
      break;
    case 'E':
      if (has_tag(t, "$End_BehaviourLine")) {
        rows.statement_open = false;
        return;
      }
      break;
    case 'V':
      if (has_tag(t, "$VerdictId")) return handle_verdict_line(rows, t, out);
      break;
    case 'C':
      if (has_tag(t, "$Cref")) return handle_constraint_line(rows, t, out);
      break;
    default:
      break;
  }
  if (rows.statement_open) handle_continuation_line(rows, line, out);
}

}  // namespace kestrafon
