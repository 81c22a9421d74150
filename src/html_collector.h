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
  bool header_open = false;   // no row yet since the latest entry's heading: its header
};

void write_heading(NameCollector& out, TestKind kind, std::string_view text);
void write_test_begin(NameCollector& out);
inline void write_heading_continuation(NameCollector& out, int, std::string_view) {
  if (!out.ids.in_section) ensure_section(out.ids);
}
void write_header_row(NameCollector& out, std::string_view text);
// A row with a label, or one that begins a section or a test.
void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label);
// An attach at the start of the row's statement, kept for the "Attached
// by" lists of what it names.
void collect_attach(NameCollector& out, std::int64_t number, std::string_view text);
// Most rows have no label and go on the numbering of their test: they only
// count, and only those whose statement begins with "+" are looked at again.
// collect_row_without_attach is the same for a row whose statement is known
// not to begin with "+" after its blanks.
inline void collect_row_without_attach(NameCollector& out, std::int64_t number,
                                       std::string_view label) {
  out.header_open = false;
  if (label.empty() && out.ids.in_section && number > out.ids.last_number) {
    out.ids.last_number = number;
  } else {
    collect_statement_row(out, number, label);
  }
}
inline void write_statement_row(NameCollector& out, std::int64_t number, std::string_view label,
                                int, std::string_view text) {
  collect_row_without_attach(out, number, label);
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && text[at] == '+') collect_attach(out, number, text.substr(at + 1));
}
inline void write_continuation_row(NameCollector& out, int, std::string_view) {
  out.header_open = false;
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void write_constraint(NameCollector& out, std::string_view) {
  out.header_open = false;
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void write_verdict(NameCollector& out, std::string_view) {
  out.header_open = false;
  if (!out.ids.in_section) ensure_section(out.ids);
}
inline void report_test_name(NameCollector&, std::string_view) {}
// The default tables: sections of their own, in the index, and what a
// test's defaults reference links to.
void begin_default(NameCollector& out, const SourcePlace& tag);
void write_default_id(NameCollector& out, const SourcePlace& at, std::string_view name);
inline void end_default(NameCollector&, const SourcePlace&) {}
// A test's defaults reference, in its header: the defaults it names, for
// their "Referenced by" lists.
void write_defaults_ref(NameCollector& out, const SourcePlace& at, std::string_view text);
// The tagged line that ends a heading block: the entry's group, as the test
// header reads it, for the index.
void end_heading(NameCollector& out, const SourcePlace& tag, std::string_view tagged);
inline bool output_failed(const NameCollector&) {
  return false;
}

}  // namespace kestrafon
