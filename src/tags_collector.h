// The output type that the walk fills the entries of a tags file with: every
// test case, test step, default, local tree and label of one suite, with the
// line of its definition. It writes nothing; the walk's rows reach it only
// for their names.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "output.h"
#include "scanner.h"
#include "tags_format.h"

namespace kestrafon {

// A definition whose name holds a control byte, which neither format can
// hold: it is left out and named in a warning.
struct LeftOutName {
  TagKind kind = TagKind::test_case;
  std::int64_t line = 0;
};

struct TagCollector {
  SuiteTags tags;
  std::vector<LeftOutName> left_out;
  std::int64_t piece_line = 0;       // the line of the next piece the walk writes
  std::int64_t label_line = 0;       // the line of the label of the next statement row
  std::size_t scope = 0;             // the scope trees and labels stand in now (see TagEntry)
  bool scope_named = false;          // its test's or default's heading has come
  std::int64_t last_label_line = 0;  // of the latest label entry: a label is one entry
};

void write_heading(TagCollector& out, TestKind kind, std::string_view text);
inline void write_heading_continuation(TagCollector&, int, std::string_view) {}
void write_header_row(TagCollector& out, std::string_view text);
void add_label(TagCollector& out, std::string_view label);
inline void write_statement_row(TagCollector& out, std::int64_t, std::string_view label, int,
                                std::string_view) {
  if (!label.empty()) add_label(out, label);
}
inline void write_continuation_row(TagCollector&, int, std::string_view) {}
inline void write_constraint(TagCollector&, std::string_view) {}
inline void write_verdict(TagCollector&, std::string_view) {}
inline void report_test_name(TagCollector&, std::string_view) {}
inline bool output_failed(const TagCollector&) {
  return false;
}

// The places of the definitions, and the tests and default tables that the
// trees and labels stand in.
inline void place_next_piece(TagCollector& out, const SourcePlace& text) {
  out.piece_line = text.line;
}
inline void place_label(TagCollector& out, const SourcePlace& label) {
  out.label_line = label.line;
}
void begin_test(TagCollector& out, TestKind kind, const SourcePlace& tag);
void end_test(TagCollector& out, const SourcePlace& tag);
void begin_default(TagCollector& out, const SourcePlace& tag);
void write_default_id(TagCollector& out, const SourcePlace& at, std::string_view name);
void end_default(TagCollector& out, const SourcePlace& tag);

// The walk over one suite into `out`.
ScanResult collect_tags(LineReader& input, TagCollector& out);

}  // namespace kestrafon
