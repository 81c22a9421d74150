// The output type of kestrafon-check: it takes the walk's rows and events
// (output.h) with their places and hands them to the rules
// (rules.h); it writes nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "output.h"
#include "rules.h"
#include "tags.h"

namespace kestrafon {

struct Checker {
  CheckState state;
  Place next;   // of the next piece
  Place label;  // of the next statement row's label
};

inline Place place_of(const SourcePlace& at) {
  return Place{at.line, at.offset + 1};
}

inline UnitKind unit_kind(TestKind kind) {
  return kind == TestKind::test_case ? UnitKind::test_case : UnitKind::test_step;
}

inline void place_next_piece(Checker& out, const SourcePlace& text) {
  out.next = place_of(text);
}
inline void place_label(Checker& out, const SourcePlace& label) {
  out.label = place_of(label);
}
inline void begin_dynamic_part(Checker& out, const SourcePlace&) {
  check_dynamic_part(out.state);
}
inline void begin_test(Checker& out, TestKind kind, const SourcePlace&) {
  check_begin_unit(out.state, unit_kind(kind));
}
inline void end_test(Checker& out, const SourcePlace&) {
  check_end_unit(out.state);
}
inline void write_defaults_ref(Checker& out, const SourcePlace& at, std::string_view text) {
  check_defaults_ref(out.state, text, place_of(at));
}
// The tagged line that ends a heading block is no line of its own for the
// walk: a "$DefaultsRef" right after the id line comes here.
void end_heading(Checker& out, const SourcePlace& tag, std::string_view tagged);
// "$DefaultLibrary" and its end tag are lines the walk passes over.
void pass_over_line(Checker& out, const SourcePlace& at, std::string_view text);
inline void begin_default(Checker& out, const SourcePlace&) {
  check_begin_unit(out.state, UnitKind::default_table);
}
inline void write_default_id(Checker& out, const SourcePlace& at, std::string_view name) {
  check_unit_name(out.state, UnitKind::default_table, name, place_of(at));
}
inline void end_default(Checker& out, const SourcePlace&) {
  check_end_unit(out.state);
}

inline void write_heading(Checker& out, TestKind kind, std::string_view text) {
  check_unit_name(out.state, unit_kind(kind), strip_line_break(text), out.next);
}
inline void write_heading_continuation(Checker&, int, std::string_view) {}
inline void write_header_row(Checker& out, std::string_view text) {
  check_header(out.state, strip_line_break(text), out.next);
}
inline void write_statement_row(Checker& out, std::int64_t, std::string_view label, int level,
                                std::string_view text) {
  check_row(out.state, Place{out.next.line, 1}, level, text, out.next, label, out.label);
}
inline void write_continuation_row(Checker& out, int, std::string_view text) {
  check_continuation(out.state, text, out.next);
}
inline void write_constraint(Checker&, std::string_view) {}
inline void write_verdict(Checker& out, std::string_view text) {
  check_verdict(out.state, text, out.next);
}
inline void report_test_name(Checker&, std::string_view) {}
inline bool output_failed(const Checker&) {
  return false;
}

// Checks the suite that `input` reads. False on a read error.
bool check_suite(LineReader& input, const RuleSet& rules, std::vector<Finding>& found);

// The same for a suite in memory, for tests.
std::vector<Finding> check_suite_in_memory(std::string_view suite, const RuleSet& rules);

}  // namespace kestrafon
