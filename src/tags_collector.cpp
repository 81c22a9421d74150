#include "tags_collector.h"

#include <string>

#include "references.h"
#include "scanner.h"
#include "tags_names.h"

namespace kestrafon {

namespace {

// Adds the entry, or notes it as left out when its name holds a control
// byte. An empty name defines nothing.
void add_entry(TagCollector& out, TagKind kind, std::string_view name, std::int64_t line,
               std::size_t scope) {
  if (name.empty()) return;
  if (holds_control_byte(name)) {
    out.left_out.push_back(LeftOutName{kind, line});
    return;
  }
  out.tags.entries.push_back(TagEntry{std::string(name), kind, line, scope});
}

// A new scope for the trees and labels that follow, named once its heading
// comes.
void open_scope(TagCollector& out, bool is_default) {
  out.tags.scopes.push_back(TagScope{std::string(), is_default});
  out.scope = out.tags.scopes.size();
  out.scope_named = false;
}

// The heading names the scope its test opened; a second heading in the
// same test, or one with no begin tag seen, opens a scope of its own.
void name_scope(TagCollector& out, std::string_view name, bool is_default) {
  if (out.scope == 0 || out.scope_named) open_scope(out, is_default);
  TagScope& scope = out.tags.scopes[out.scope - 1];
  scope.name.assign(name);
  scope.is_default = is_default;
  out.scope_named = true;
}

}  // namespace

void write_heading(TagCollector& out, TestKind kind, std::string_view text) {
  std::string_view name = defined_test_name(text);
  name_scope(out, name, false);
  add_entry(out, kind == TestKind::test_case ? TagKind::test_case : TagKind::test_step, name,
            out.piece_line, 0);
}

void write_header_row(TagCollector& out, std::string_view text) {
  add_entry(out, TagKind::local_tree, first_name(text), out.piece_line, out.scope);
}

void add_label(TagCollector& out, std::string_view label) {
  // Two statement rows of one behaviour line carry the same label line.
  if (out.label_line != 0 && out.label_line == out.last_label_line) return;
  out.last_label_line = out.label_line;
  add_entry(out, TagKind::label, label_name(label), out.label_line, out.scope);
}

void begin_test(TagCollector& out, TestKind, const SourcePlace&) {
  open_scope(out, false);
}

void end_test(TagCollector& out, const SourcePlace&) {
  out.scope = 0;
}

void begin_default(TagCollector& out, const SourcePlace&) {
  open_scope(out, true);
}

void write_default_id(TagCollector& out, const SourcePlace& at, std::string_view name) {
  std::string_view defined = defined_test_name(name);
  name_scope(out, defined, true);
  add_entry(out, TagKind::default_table, defined, at.line, 0);
}

void end_default(TagCollector& out, const SourcePlace&) {
  out.scope = 0;
}

ScanResult collect_tags(LineReader& input, TagCollector& out) {
  return convert_dynamic_part(input, out);
}

}  // namespace kestrafon
