// The output type of kestrafon-html's first pass: the walk's operations
// handed both to a NameCollector (the names and ids the page links to) and
// to a Checker (rules_output.h: kestrafon-check's rules, the same code), each
// operation forwarded at compile time, the places only to the checker. Its
// findings are placed at the elements of the page: the walk counts the
// elements as the page counts them, and each line a finding may point to
// is kept with the element it falls in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "html_collector.h"
#include "html_findings.h"
#include "html_names.h"
#include "output.h"
#include "rules_output.h"

namespace kestrafon {

// A line of the suite with the element it falls in.
struct LineSpot {
  std::int64_t line = 0;
  FindingSpot spot;
};

// The first line of an element of the page.
struct ElementStart {
  std::int64_t line = 0;
  std::uint64_t element = 0;
};

// The elements of the page take the suite's lines in runs, in suite order:
// a line belongs to the latest element that began on it or before it. The
// lines a finding may point to once their element is long gone (those of
// the references resolved at the end of a test or of the file, and of the
// names defined) are kept in `lines`, in line order and once each, with
// their element; a finding found at once points to the current element or
// the one before it (a verdict on the row above), whose starts are at hand,
// and its line is kept so too. What is kept grows with the references and
// the findings, as the checker's own state.
struct FirstPass {
  NameCollector names;
  Checker checker;
  std::uint64_t elements = 0;  // begun so far
  ElementStart current;
  ElementStart previous;
  bool label_placed = false;  // place_label came for the next statement row
  std::vector<LineSpot> lines;
  std::size_t findings_seen = 0;     // of the checker's findings so far, those spotted
  bool keep_entry_elements = false;  // SuiteNames::entry_elements, for split pages
};

// A new element that begins at `line` (never before the current one).
void begin_element(FirstPass& out, std::int64_t line);
// The line `line` with the current element, kept for the findings that
// point to it later.
void keep_line(FirstPass& out, std::int64_t line, bool in_defaults = false);
// The spots of the findings the checker found since the last call.
void spot_new_findings(FirstPass& out);
inline void after_checker(FirstPass& out) {
  if (out.checker.state.findings.size() != out.findings_seen) spot_new_findings(out);
}

// The walk's operations (output.h), each forwarded to both.
inline void place_next_piece(FirstPass& out, const SourcePlace& text) {
  place_next_piece(out.checker, text);
}
inline void place_label(FirstPass& out, const SourcePlace& label) {
  place_label(out.checker, label);
  out.label_placed = true;
}
inline void begin_dynamic_part(FirstPass& out, const SourcePlace& tag) {
  begin_dynamic_part(out.checker, tag);
}
inline void begin_test(FirstPass& out, TestKind kind, const SourcePlace& tag) {
  begin_test(out.checker, kind, tag);
  after_checker(out);
}
inline void end_test(FirstPass& out, const SourcePlace& tag) {
  end_test(out.checker, tag);
  after_checker(out);
}
inline void write_test_begin(FirstPass& out) {
  write_test_begin(out.names);
}
void write_heading(FirstPass& out, TestKind kind, std::string_view text);
inline void write_heading_continuation(FirstPass& out, int level, std::string_view text) {
  write_heading_continuation(out.names, level, text);
}
void write_header_row(FirstPass& out, std::string_view text);
void write_statement_row(FirstPass& out, std::int64_t number, std::string_view label, int level,
                         std::string_view text);
void write_continuation_row(FirstPass& out, int level, std::string_view text);
inline void write_constraint(FirstPass& out, std::string_view text) {
  write_constraint(out.names, text);
}
inline void write_verdict(FirstPass& out, std::string_view text) {
  write_verdict(out.names, text);
  write_verdict(out.checker, text);
  after_checker(out);
}
inline void report_test_name(FirstPass&, std::string_view) {}
void write_defaults_ref(FirstPass& out, const SourcePlace& at, std::string_view text);
void end_heading(FirstPass& out, const SourcePlace& tag, std::string_view tagged);
inline void pass_over_line(FirstPass& out, const SourcePlace& at, std::string_view text) {
  pass_over_line(out.checker, at, text);
}
void begin_default(FirstPass& out, const SourcePlace& tag);
void write_default_id(FirstPass& out, const SourcePlace& at, std::string_view name);
inline void end_default(FirstPass& out, const SourcePlace& tag) {
  end_default(out.names, tag);
  end_default(out.checker, tag);
  after_checker(out);
}
inline bool output_failed(const FirstPass&) {
  return false;
}

// The spot of each finding of `found`: that of the kept line it points to
// (none when its line is not kept). The plain rule searches `lines` for each
// finding; spots_of_findings goes through them once along the findings,
// which come in line order, and must find the same spots for any order.
std::vector<FindingSpot> spots_of_findings_plain(const std::vector<LineSpot>& lines,
                                                 const std::vector<Finding>& found);
std::vector<FindingSpot> spots_of_findings(const std::vector<LineSpot>& lines,
                                           const std::vector<Finding>& found);

// After the walk: the checker's findings of the file, each with its spot,
// in page order.
PageFindings finish_findings(FirstPass& out);

}  // namespace kestrafon
