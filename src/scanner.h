// Walking the dynamic part of the suite, line by line.
//
// The walk is a template over the output type, defined here so that each
// output's own unit instantiates it (text_conversion.cpp for the listing);
// it writes only through the operations listed in output.h.
#pragma once

#include <string>
#include <string_view>

#include "behaviour_rows.h"
#include "inlining.h"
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

// Whether a line inside the dynamic part would be written if it has no tag:
// only then must the blanks in front of a line read in parts be kept.
inline bool shows_untagged_line(const ScanState& state) {
  return state.in_dynamic_part && state.in_test && state.rows.statement_open;
}

// For a line read in parts of which only the head is in: whether its text
// is written or kept, so that the rest must be read rather than passed over.
// It follows the dispatch of convert_dynamic_part and handle_in_test_line;
// the head holds more characters than any tag that tells them apart.
inline bool keeps_whole_line(const ScanState& state, std::string_view t) {
  if (!state.in_dynamic_part || has_tag(t, "$End_DynamicPart") || !state.in_test) return false;
  if (is_heading_line(t)) return true;
  if (is_test_end(t)) return false;
  return rows_keep_line(state.rows, t);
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
    if (status == ReadStatus::parts) status = read_line_in_parts(input, line, true);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view(line);
    if (!t.empty() && t[0] == '$') break;
    if (status == ReadStatus::parts) {
      // An untagged line is written whole, its blanks from their run lengths.
      if (complete_line(input, line) == ReadStatus::error) return ScanResult::read_error;
      write_heading_continuation(out, state.rows.indent_level, input.blanks, line);
    } else {
      write_heading_continuation(out, state.rows.indent_level, line);
    }
    if (output_failed(out)) return ScanResult::write_error;
  }
  // A heading that could not be written is not announced.
  if (output_failed(out)) return ScanResult::write_error;
  report_test_name(out, state.test_name);
  return ScanResult::done;
}

// Handles one line by the state of the walk. `blanks`: null, or the blanks
// in front of a line read in parts, which `line` then starts after.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult handle_line(ScanState& state, std::string_view line,
                                               const BlankRuns* blanks, LineCursor& cursor,
                                               LineReader& input, Out& out) {
  std::string_view t = tag_view(line);
  if (state.in_dynamic_part && state.in_test) {
    // The rows' own tags first, as they are the most frequent; the walk's
    // tags are none of them.
    RowLine kind = row_line_kind(t);
    if (kind == RowLine::other) {
      char letter = tag_letter(t);
      if (letter == 'E' && end_tag_letter(t) == 'D' && has_tag(t, "$End_DynamicPart")) {
        state.in_dynamic_part = false;  // in_test stays as it is
        return ScanResult::done;
      }
      if (letter == 'T' && is_heading_line(t)) {
        input.cursor = cursor;
        ScanResult result = handle_heading_block(state, t, input, out);
        cursor = input.cursor;
        return result;
      }
      if (letter == 'E' && end_tag_letter(t) == 'T' && is_test_end(t)) {
        state.in_test = false;
        return ScanResult::done;
      }
    }
    handle_row_line(state.rows, kind, line, t, blanks, out);
    return output_failed(out) ? ScanResult::write_error : ScanResult::done;
  }
  char letter = tag_letter(t);
  if (!state.in_dynamic_part) {
    if (letter == 'D' && has_tag(t, "$DynamicPart")) state.in_dynamic_part = true;
  } else if (letter == 'E' && end_tag_letter(t) == 'D' && has_tag(t, "$End_DynamicPart")) {
    state.in_dynamic_part = false;  // in_test stays as it is
  } else if (letter == 'B' && (has_tag(t, "$Begin_TestCase") || has_tag(t, "$Begin_TestStep"))) {
    state.in_test = true;
    state.rows.statement_number = 0;
    write_test_begin(out);
  }
  return ScanResult::done;
}

// A line that does not lie in the block, read in parts: what nobody shows is
// passed over unread. Out of line, as it is rare. Sets `ended` at the end of
// the input.
template <class Out>
KESTRAFON_NOINLINE ScanResult handle_line_in_parts(ScanState& state, LineReader& input, Out& out,
                                                   bool& ended) {
  std::string_view line;
  ReadStatus status = read_line_in_parts(input, line, shows_untagged_line(state));
  if (status == ReadStatus::error) return ScanResult::read_error;
  if (status == ReadStatus::end) {
    ended = true;
    return ScanResult::done;
  }
  if (input.head_only && keeps_whole_line(state, line) &&
      complete_line(input, line) == ReadStatus::error) {
    return ScanResult::read_error;
  }
  return handle_line(state, line, &input.blanks, input.cursor, input, out);
}

// Reads the next line for handle_test_lines; false when it is not a line in
// the block, which the caller hands back then.
KESTRAFON_ALWAYS_INLINE bool next_test_line(LineCursor& cursor, LineReader& input,
                                            std::string_view& line, ReadStatus& status) {
  status = read_line(cursor, input, line);
  return status == ReadStatus::line;
}

// The lines inside a test, from `line` on, which the walk has read with
// ReadStatus::line while in the dynamic part and in a test. Trees are
// written a behaviour line at a time, in one order: "$BehaviourLine",
// "$LabelId", "$Line", "$Cref", "$VerdictId", "$Comment" (not always),
// "$End_BehaviourLine". So after each of them the next line is first tested
// for the tag that comes next in that order, with one to three word
// compares of the line itself, and handled in place: no dispatch on the
// tag, and no test of the walk's state (bench/README.md has the figures).
// None of those tags is the start of another, so a line that passes the
// test is one that handle_tree_line would give to the same handler. Any
// other line (one out of that order, indented, the walk's own, untagged)
// goes to handle_tree_line and, when that leaves it, to handle_line, after
// which the walk's state is tested; the order starts again after it. A
// failed write is tested only after a line that wrote. Returns when the
// walk leaves the test or the dynamic part, or when a read is not a line in
// the block; `status` and `line` then hold that read. Any result but `done`
// ends the walk.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult test_lines_in_place(ScanState& state, std::string_view& line,
                                                       ReadStatus& status, LineCursor& cursor,
                                                       LineReader& input, Out& out) {
  RowState& rows = state.rows;
  for (;;) {
    // The line in hand is out of the order: the general step.
    std::string_view t = line.data()[0] == '$' ? line : tag_view(line);
    TreeLine tree = handle_tree_line(rows, line, t, out);
    if (tree == TreeLine::other) {
      ScanResult result = handle_line(state, line, nullptr, cursor, input, out);
      if (result != ScanResult::done) return result;
      if (!state.in_dynamic_part || !state.in_test) {
        status = read_line(cursor, input, line);
        return ScanResult::done;
      }
    } else if (tree == TreeLine::written && output_failed(out)) {
      return ScanResult::write_error;
    }
    // The lines of behaviour lines in their order, for as long as they come.
    for (;;) {
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      if (!starts_with_tag<kBehaviourLineTag>(line)) break;
      rows.has_label = false;
      if (!rows.label.empty()) rows.label.clear();  // it is empty nearly always
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      if (!starts_with_tag<kLabelTag>(line)) break;
      handle_label_line(rows, line);
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      if (!starts_with_tag<kStatementTag>(line)) break;
      handle_statement_line(rows, line, line, out);
      if (output_failed(out)) return ScanResult::write_error;
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      if (!starts_with_tag<kConstraintTag>(line)) break;
      handle_constraint_line(rows, line, out);
      if (output_failed(out)) return ScanResult::write_error;
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      if (!starts_with_tag<kVerdictTag>(line)) break;
      handle_verdict_line(rows, line, out);
      if (output_failed(out)) return ScanResult::write_error;
      if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      // The verdict has closed the statement: a comment writes nothing.
      if (starts_with_tag<kCommentTag>(line)) {
        if (!next_test_line(cursor, input, line, status)) return ScanResult::done;
      }
      if (!starts_with_tag<kEndBehaviourLineTag>(line)) break;
      rows.statement_open = false;
    }
  }
}

// Out of line, with copies of the line, the status and the cursor, so that
// the lines of a test have a frame of their own and its registers.
template <class Out>
KESTRAFON_NOINLINE ScanResult handle_test_lines(ScanState& state, std::string_view& line,
                                                ReadStatus& status, LineCursor& cursor,
                                                LineReader& input, Out& out) {
  std::string_view test_line = line;
  ReadStatus test_status = status;
  LineCursor test_cursor = cursor;
  ScanResult result = test_lines_in_place(state, test_line, test_status, test_cursor, input, out);
  line = test_line;
  status = test_status;
  cursor = test_cursor;
  return result;
}

// Walks the whole input: writes a heading block for every test case and test
// step, hands the other lines of a test to the behaviour-row handling, and
// reports the name of each test. Stops at once on a read error or a failed
// write to the output.
template <class Out>
ScanResult convert_dynamic_part(LineReader& input, Out& out) {
  ScanState state;
  // The reader's place, kept in registers by the loop: only the rare steps
  // that take the reader itself see it stored.
  LineCursor cursor = input.cursor;
  std::string_view line;
  ScanResult result = ScanResult::done;
  ReadStatus status = read_line(cursor, input, line);
  for (;;) {
    if (status == ReadStatus::line) {
      if (state.in_dynamic_part && state.in_test) {
        // Reads on by itself: `status` and `line` are the next read then.
        result = handle_test_lines(state, line, status, cursor, input, out);
        if (result != ScanResult::done) break;
        continue;
      }
      result = handle_line(state, line, nullptr, cursor, input, out);
    } else if (status == ReadStatus::parts) {
      bool ended = false;
      input.cursor = cursor;
      result = handle_line_in_parts(state, input, out, ended);
      cursor = input.cursor;
      if (ended) break;
    } else {
      if (status == ReadStatus::error) result = ScanResult::read_error;
      break;
    }
    if (result != ScanResult::done) break;
    status = read_line(cursor, input, line);
  }
  input.cursor = cursor;
  return result;
}

}  // namespace kestrafon
