#include "html_collector.h"

#include <string>
#include <utility>

#include "html_text.h"
#include "sink.h"

namespace kestrafon {

namespace {

// The decimal digits of `n`, as std::to_string writes them.
void append_number(std::string& out, std::int64_t n) {
  DigitBuffer buffer;
  out.append(decimal_digits(n, buffer));
}

}  // namespace

void write_heading(NameCollector& out, TestKind kind, std::string_view text) {
  begin_test_section(out.ids, kind, text);
  SuiteNames& names = out.names;
  std::string_view name = trim_blanks(test_name(text));
  const IndexEntry& entry = names.tests.emplace_back(
      IndexEntry{kind, false, std::string(name), std::string(section_id(out.ids))});
  // The first definition of a name is the one attached.
  if (kind == TestKind::test_step && !entry.name.empty()) {
    add_name(names.steps, 0, std::string_view(entry.name), &entry.id);
  }
}

void write_test_begin(NameCollector& out) {
  begin_test_scope(out.ids);
}

namespace {

// Marks the current scope as defining `what`.
void note_scope(SuiteNames& names, std::size_t scope, unsigned char what) {
  if (names.scopes.size() < scope) names.scopes.resize(scope, 0);
  names.scopes[scope - 1] |= what;
}

}  // namespace

void write_header_row(NameCollector& out, std::string_view text) {
  ensure_section(out.ids);
  std::string id;
  append_next_header_id(out.ids, id);
  std::string_view name = name_of(text);
  if (name.empty()) return;
  add_name(out.names.trees, out.ids.scope, std::string(name), std::move(id));
  note_scope(out.names, out.ids.scope, kScopeTrees);
}

void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label) {
  ensure_section(out.ids);
  count_statement_row(out.ids, number);
  std::string_view name = trim_blanks(label);
  if (name.empty()) return;
  // A label's first row is its target.
  std::string id = out.ids.row_id_prefix;
  append_number(id, number);
  add_name(out.names.labels, out.ids.scope, std::string(name), std::move(id));
  note_scope(out.names, out.ids.scope, kScopeLabels);
}

void begin_default(NameCollector& out, const SourcePlace&) {
  begin_unnamed_default(out.ids);
  out.names.tests.push_back(
      IndexEntry{TestKind::test_step, true, std::string(), std::string(section_id(out.ids))});
}

void write_default_id(NameCollector& out, const SourcePlace&, std::string_view name) {
  begin_default_section(out.ids, name);
  if (out.names.tests.empty() || !out.names.tests.back().is_default) return;
  IndexEntry& entry = out.names.tests.back();
  if (!entry.name.empty()) return;  // a second "$DefaultId" names no other table
  entry.name.assign(trim_blanks(test_name(name)));
  entry.id.assign(section_id(out.ids));
  const IndexEntry& named = entry;
  // Group 1 of the test steps' table: the names of the default tables.
  if (!named.name.empty()) add_name(out.names.steps, 1, std::string_view(named.name), &named.id);
}

}  // namespace kestrafon
