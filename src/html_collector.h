// The first pass of kestrafon-html: the walk over the suite with an output
// that writes nothing and gathers the names and ids of what the page will
// hold (html_names.h), so that the second pass may link ahead.
#pragma once

#include <cstdint>
#include <string_view>

#include "html_names.h"
#include "output.h"

namespace kestrafon {

// The output type of the first pass: it keeps the names and ids of what the
// page will hold and writes nothing. Each operation changes the ids as the
// page's does (see PageIds).
struct NameCollector {
  PageIds ids;
  SuiteNames names;
  bool heading_open = false;  // the latest entry's heading block may still give its group
};

void write_heading(NameCollector& out, TestKind kind, std::string_view text);
void write_test_begin(NameCollector& out);
inline void write_heading_continuation(NameCollector& out, int, std::string_view) {
  if (!out.ids.in_section) ensure_section(out.ids);
}
void write_header_row(NameCollector& out, std::string_view text);
// A row with a label, or one that begins a section or a test.
void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label);
// Most rows have no label and go on the numbering of their test: they only
// count.
inline void write_statement_row(NameCollector& out, std::int64_t number, std::string_view label,
                                int, std::string_view) {
  if (label.empty() && out.ids.in_section && number > out.ids.last_number) {
    out.ids.last_number = number;
    return;
  }
  collect_statement_row(out, number, label);
}
inline void write_continuation_row(NameCollector& out, int, std::string_view) {
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void write_constraint(NameCollector& out, std::string_view) {
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void write_verdict(NameCollector& out, std::string_view) {
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void report_test_name(NameCollector&, std::string_view) {}
// The default tables: sections of their own, in the index, and what a
// test's defaults reference links to.
void begin_default(NameCollector& out, const SourcePlace& tag);
void write_default_id(NameCollector& out, const SourcePlace& at, std::string_view name);
inline void end_default(NameCollector&, const SourcePlace&) {}
// The tagged line that ends a heading block: the entry's group, as the test
// header reads it, for the index.
void end_heading(NameCollector& out, const SourcePlace& tag, std::string_view tagged);
inline bool output_failed(const NameCollector&) {
  return false;
}

}  // namespace kestrafon
