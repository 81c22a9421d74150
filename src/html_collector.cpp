#include "html_collector.h"

#include <string>

#include "html_text.h"
#include "references.h"
#include "row_model.h"

namespace kestrafon {

void write_heading(NameCollector& out, TestKind kind, std::string_view text) {
  IndexList& index = out.names.tests;
  std::string_view name = defined_test_name(text);
  std::uint32_t number = pool_name(index.pool, name);
  if (index.uses.size() <= number) index.uses.resize(number + 1);
  NameUses& uses = index.uses[number];
  // Counted by name and kind: the part of a section id for a name is its
  // own (see append_section_id_part), so this is the count of the section id.
  bool step = kind == TestKind::test_step;
  std::uint32_t count = step ? ++uses.steps : ++uses.cases;
  index.entries.push_back({number, count << kIndexKindBits | (step ? kIndexStep : 0U)});
  // The first definition of a name is the one attached.
  if (step && !name.empty()) index.has_named_steps = true;
  begin_section_counts(out.ids);
  out.heading_open = true;
  out.header_open = true;
}

void write_test_begin(NameCollector& out) {
  begin_test_scope(out.ids);
}

namespace {

// Marks the current scope as defining `what`, in the section of the latest
// test (none before the first heading: the section "untitled").
void note_scope(SuiteNames& names, std::size_t scope, unsigned char what) {
  if (names.scopes.size() < scope) {
    names.scopes.resize(scope, 0);
    names.scope_tests.resize(scope, 0);
  }
  names.scopes[scope - 1] |= what;
  names.scope_tests[scope - 1] = static_cast<std::uint32_t>(names.tests.size());
}

void add_scope_target(SuiteNames& names, TargetTable& table, const PageIds& ids,
                      std::string_view name, std::uint32_t round, std::int64_t number) {
  add_target(table, names.tests.pool, static_cast<std::uint32_t>(ids.scope),
             pool_name(names.tests.pool, name), TargetRow{round, number});
}

}  // namespace

void write_header_row(NameCollector& out, std::string_view text) {
  out.header_open = false;
  ensure_section(out.ids);
  int header = ++out.ids.headers;  // as append_next_header_id counts
  std::string_view name = first_name(text);
  if (name.empty()) return;
  add_scope_target(out.names, out.names.trees, out.ids, name, 0, header);
  note_scope(out.names, out.ids.scope, kScopeTrees);
}

void collect_attach(NameCollector& out, std::int64_t number, std::string_view text) {
  std::string_view name = first_name(text);
  if (name.empty() || out.ids.scope == 0) return;
  SuiteNames& names = out.names;
  note_scope(names, out.ids.scope, 0);
  names.attaches.push_back({static_cast<std::uint32_t>(out.ids.scope),
                            pool_name(names.tests.pool, name),
                            static_cast<std::uint32_t>(out.ids.round), number});
}

void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label) {
  ensure_section(out.ids);
  count_statement_row(out.ids, number);
  std::string_view name = label_name(label);
  if (name.empty()) return;
  // A label's first row is its target.
  add_scope_target(out.names, out.names.labels, out.ids, name,
                   static_cast<std::uint32_t>(out.ids.round), number);
  note_scope(out.names, out.ids.scope, kScopeLabels);
}

namespace {

std::uint32_t default_bits(int count, std::uint32_t kind) {
  return static_cast<std::uint32_t>(count) << kIndexKindBits | kIndexStep | kIndexDefault | kind;
}

}  // namespace

void begin_default(NameCollector& out, const SourcePlace&) {
  IndexList& index = out.names.tests;
  int count = begin_unnamed_default(out.ids);
  index.entries.push_back({pool_name(index.pool, std::string_view()), default_bits(count, 0)});
  out.heading_open = true;
  out.header_open = true;
}

void write_defaults_ref(NameCollector& out, const SourcePlace&, std::string_view text) {
  if (!out.header_open || !out.ids.in_section || out.names.tests.empty()) return;
  IndexList& index = out.names.tests;
  auto test = static_cast<std::uint32_t>(index.size() - 1);
  for_each_defaults_entry(text, [&](std::string_view entry, bool) {
    std::string_view name = defined_test_name(entry);
    if (!name.empty()) out.names.default_uses.emplace_back(pool_name(index.pool, name), test);
  });
}

void end_heading(NameCollector& out, const SourcePlace& tag, std::string_view tagged) {
  if (!out.heading_open) return;
  out.heading_open = false;
  std::string_view defaults;
  if (heading_defaults_ref(tagged, defaults)) return write_defaults_ref(out, tag, defaults);
  std::string_view group;
  if (!heading_group(tagged, group) || group.empty()) return;
  IndexList& index = out.names.tests;
  if (index.groups.size() < index.size()) index.groups.resize(index.size(), 0);
  index.groups[index.size() - 1] = pool_name(index.pool, group) + 1;
}

void write_default_id(NameCollector& out, const SourcePlace&, std::string_view name) {
  // The first "$DefaultId" names the table; a later one names no other, and
  // its section and rows keep the id that the index links to. So does one
  // after a row, which the page writes in the section it began unnamed.
  if (!out.header_open) return;
  int count = begin_default_section(out.ids, name);
  IndexList& index = out.names.tests;
  if (count == 0 || index.empty() || !index_is_default(index, index.size() - 1)) return;
  IndexedTest& entry = index.entries.back();
  std::string_view trimmed = defined_test_name(name);
  entry = {pool_name(index.pool, trimmed), default_bits(count, kIndexNamed)};
  // What a defaults reference of the name links to: its first table.
  auto place = static_cast<std::uint32_t>(index.size() - 1);
  if (!trimmed.empty()) index.defaults.emplace(entry.name, place);
}

}  // namespace kestrafon
