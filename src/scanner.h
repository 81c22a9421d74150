// Walking the dynamic part of the suite, line by line.
//
// The walk is a template over the output type, defined here so that each
// output's own unit instantiates it (text_conversion.cpp for the listing);
// it writes only through the operations listed in output.h.
#pragma once

#include <string>
#include <string_view>

#include "behaviour_rows.h"
#include "line_reader.h"
#include "output.h"

namespace kestrafon {

// Everything the walk over the suite remembers from one line to the next.
// It is carried from one test to the next; a test's begin tag resets only the
// statement number and its end tag only `in_test`.
struct ScanState {
  bool in_dynamic_part = false;
  bool in_test = false;
  std::string test_name;
  RowState rows;
};

enum class ScanResult { done, read_error, write_error };

// Keeps the console name of a heading's id text: the text before its first
// "(", or else the text without its line break.
void set_test_name(ScanState& state, std::string_view id);

inline bool is_heading_line(std::string_view t) {
  return has_tag(t, "$TestCaseId") || has_tag(t, "$TestStepId");
}

inline bool is_test_end(std::string_view t) {
  return has_tag(t, "$End_TestCase") || has_tag(t, "$End_TestStep");
}

// The heading line of a test and the lines after it up to the next tagged
// line, which the block uses up. `tagged` is the heading line from its "$".
template <class Out>
inline ScanResult handle_heading_block(ScanState& state, std::string_view tagged, LineReader& input,
                                Out& out) {
  // "$TestCaseId" or "$TestStepId", one separator, then the id text.
  std::string_view id = tagged.size() > 12 ? tagged.substr(12) : std::string_view();
  write_heading(out, tagged[5] == 'C' ? TestKind::test_case : TestKind::test_step, id);
  set_test_name(state, id);
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line(input, line);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view(line);
    if (!t.empty() && t[0] == '$') break;
    write_heading_continuation(out, state.rows.indent_level, line);
    if (output_failed(out)) return ScanResult::write_error;
  }
  // A heading that could not be written is not announced.
  if (output_failed(out)) return ScanResult::write_error;
  report_test_name(out, state.test_name);
  return ScanResult::done;
}

// Walks the whole input: writes a heading block for every test case and test
// step, hands the other lines of a test to the behaviour-row handling, and
// reports the name of each test. Stops at once on a read error or a failed
// write to the output.
template <class Out>
ScanResult convert_dynamic_part(LineReader& input, Out& out) {
  ScanState state;
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line(input, line);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view(line);
    char letter = tag_letter(t);
    if (!state.in_dynamic_part) {
      if (letter == 'D' && has_tag(t, "$DynamicPart")) state.in_dynamic_part = true;
      continue;
    }
    if (letter == 'E' && end_tag_letter(t) == 'D' && has_tag(t, "$End_DynamicPart")) {
      state.in_dynamic_part = false;  // in_test stays as it is
      continue;
    }
    if (!state.in_test) {
      if (letter == 'B' && (has_tag(t, "$Begin_TestCase") || has_tag(t, "$Begin_TestStep"))) {
        state.in_test = true;
        state.rows.statement_number = 0;
      }
      continue;
    }
    if (letter == 'T' && is_heading_line(t)) {
      ScanResult result = handle_heading_block(state, t, input, out);
      if (result != ScanResult::done) return result;
    } else if (letter == 'E' && end_tag_letter(t) == 'T' && is_test_end(t)) {
      state.in_test = false;
    } else {
      handle_in_test_line(state.rows, line, t, out);
    }
    if (output_failed(out)) return ScanResult::write_error;
  }
  return ScanResult::done;
}

}  // namespace kestrafon
