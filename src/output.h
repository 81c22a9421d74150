// The operations through which the walk over the suite and the behaviour
// rows write what they find. They are templates over an output type `Out`,
// and every output type (the text listing with its console lines, see
// text_output.h, is one) provides these free functions in namespace
// kestrafon, found at compile time:
//
//   // the id text as read, normally ending with its LF (may be empty)
//   void write_heading(Out&, TestKind kind, std::string_view text);
//   // the text as read, LF included; `level` is that of the latest statement row
//   void write_heading_continuation(Out&, int level, std::string_view text);
//   // the text as read after "$Header ", LF included (may be empty)
//   void write_header_row(Out&, std::string_view text);
//   // `label` is empty when the behaviour line has none; `text` has no LF
//   void write_statement_row(Out&, std::int64_t number, std::string_view label, int level,
//                            std::string_view text);
//   void write_continuation_row(Out&, int level, std::string_view text);  // no LF
//   void write_constraint(Out&, std::string_view text);                    // no LF
//   void write_verdict(Out&, std::string_view text);                       // no LF
//   // once per heading, after the heading block's continuation rows
//   void report_test_name(Out&, std::string_view name);
//   // true once a write to the product failed: the walk then stops
//   bool output_failed(const Out&);
//   // a begin tag that starts a test; optional, see below
//   void write_test_begin(Out&);
//
// A line that was read in parts (a long one) may bring the blanks in front of
// its text as run lengths, never stored whole (blank_runs.h). Its heading
// continuation row or continuation row goes through the two overloads below,
// which an output may give for its own type to write the runs as they are;
// without them the blanks are built into the text here.
//
// A second output sits beside the first in its own files and instantiates
// convert_dynamic_part (scanner.h) for its type in a unit of its own.
#pragma once

#include <string>
#include <string_view>

#include "blank_runs.h"

namespace kestrafon {

enum class TestKind { test_case, test_step };

// An output that does not care where a test begins (the listing) gives no
// write_test_begin of its own and gets this one; an output's own overload,
// not a template, is the better match.
template <class Out>
inline void write_test_begin(Out&) {}

template <class Out>
void write_heading_continuation(Out& out, int level, const BlankRuns& blanks,
                                std::string_view text) {
  std::string whole = blank_text(blanks);
  whole.append(text);
  write_heading_continuation(out, level, std::string_view(whole));
}

template <class Out>
void write_continuation_row(Out& out, int level, const BlankRuns& blanks, std::string_view text) {
  std::string whole = blank_text(blanks);
  whole.append(text);
  write_continuation_row(out, level, std::string_view(whole));
}

}  // namespace kestrafon
