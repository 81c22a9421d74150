#include "html_first_pass.h"

#include <algorithm>
#include <utility>

namespace kestrafon {

void begin_element(FirstPass& out, std::int64_t line) {
  out.previous = out.current;
  out.current.line = std::max(line, out.current.line);
  out.current.element = ++out.elements;
}

namespace {

// Keeps `spot` in line order, once a line. Lines nearly always come in
// order; one that does not (a label's, a verdict's on the row above) stands
// only before the lines of the current or the previous element, each of
// which is passed over so at most twice: linear in the lines kept.
void keep_spot(std::vector<LineSpot>& lines, const LineSpot& spot) {
  std::size_t at = lines.size();
  while (at > 0 && lines[at - 1].line > spot.line) --at;
  if (at > 0 && lines[at - 1].line == spot.line) return;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), spot);
}

}  // namespace

void keep_line(FirstPass& out, std::int64_t line, bool in_defaults) {
  keep_spot(out.lines, LineSpot{line, FindingSpot{out.current.element, in_defaults}});
}

void spot_new_findings(FirstPass& out) {
  const std::vector<Finding>& found = out.checker.state.findings;
  for (std::size_t i = out.findings_seen; i < found.size(); ++i) {
    std::int64_t line = found[i].at.line;
    // Any other line is one of the kept ones, or stands before every
    // element (no element then).
    if (line >= out.current.line && out.current.element != 0) {
      keep_line(out, line);
    } else if (line >= out.previous.line && out.previous.element != 0) {
      keep_spot(out.lines, LineSpot{line, FindingSpot{out.previous.element, false}});
    }
  }
  out.findings_seen = found.size();
}

namespace {

// The counts of the references of the checker's open test, which grow when
// a text names a test step, a local tree or a label.
std::size_t references(const Checker& checker) {
  return checker.state.unit.gotos.size() + checker.state.unit.attaches.size();
}

// Whether a defaults reference now goes to the test header of the page, as
// the page's header takes it: right after the heading, before any row.
bool in_test_header(const NameCollector& names) {
  return names.header_open && names.ids.in_section && !names.names.tests.empty();
}

}  // namespace

void write_heading(FirstPass& out, TestKind kind, std::string_view text) {
  std::int64_t line = out.checker.next.line;
  begin_element(out, line);
  write_heading(out.names, kind, text);
  if (out.keep_entry_elements) out.names.names.entry_elements.push_back(out.elements);
  write_heading(out.checker, kind, text);
  keep_line(out, line);
  after_checker(out);
}

void write_header_row(FirstPass& out, std::string_view text) {
  std::int64_t line = out.checker.next.line;
  begin_element(out, line);
  write_header_row(out.names, text);
  write_header_row(out.checker, text);
  keep_line(out, line);
  after_checker(out);
}

void write_statement_row(FirstPass& out, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  std::int64_t line = out.checker.next.line;
  // A row's label stands on a line of its own before its statement.
  std::int64_t start = line;
  if (out.label_placed && !label.empty()) start = std::min(start, out.checker.label.line);
  out.label_placed = false;
  begin_element(out, start);
  // The usual row of the rules (take_usual_row, as the checker takes it)
  // adds no reference and no finding: nothing to keep or spot then. Its
  // statement holds no attach either (no "+" after its blanks), which
  // leaves the names only its number to count.
  CheckState& state = out.checker.state;
  Place row_at{line, 1};
  if (take_usual_row(state, row_at, level, text, label)) {
    return collect_row_without_attach(out.names, number, label);
  }
  write_statement_row(out.names, number, label, level, text);
  std::size_t before = references(out.checker);
  check_row_plain(state, row_at, level, text, out.checker.next, label, out.checker.label);
  if (references(out.checker) != before) keep_line(out, line);
  after_checker(out);
}

void write_continuation_row(FirstPass& out, int level, std::string_view text) {
  write_continuation_row(out.names, level, text);
  std::size_t before = references(out.checker);
  write_continuation_row(out.checker, level, text);
  if (references(out.checker) != before) keep_line(out, out.checker.next.line);
  after_checker(out);
}

void write_defaults_ref(FirstPass& out, const SourcePlace& at, std::string_view text) {
  bool in_header = in_test_header(out.names);
  write_defaults_ref(out.names, at, text);
  std::size_t before = out.checker.state.defaults_refs.size();
  write_defaults_ref(out.checker, at, text);
  if (out.checker.state.defaults_refs.size() != before) keep_line(out, at.line, in_header);
  after_checker(out);
}

void end_heading(FirstPass& out, const SourcePlace& tag, std::string_view tagged) {
  bool in_header = out.names.heading_open && in_test_header(out.names);
  end_heading(out.names, tag, tagged);
  std::size_t before = out.checker.state.defaults_refs.size();
  end_heading(out.checker, tag, tagged);
  if (out.checker.state.defaults_refs.size() != before) keep_line(out, tag.line, in_header);
  after_checker(out);
}

void begin_default(FirstPass& out, const SourcePlace& tag) {
  begin_element(out, tag.line);
  begin_default(out.names, tag);
  if (out.keep_entry_elements) out.names.names.entry_elements.push_back(out.elements);
  begin_default(out.checker, tag);
  after_checker(out);
}

void write_default_id(FirstPass& out, const SourcePlace& at, std::string_view name) {
  write_default_id(out.names, at, name);
  write_default_id(out.checker, at, name);
  keep_line(out, at.line);
  after_checker(out);
}

std::vector<FindingSpot> spots_of_findings_plain(const std::vector<LineSpot>& lines,
                                                 const std::vector<Finding>& found) {
  std::vector<FindingSpot> spots(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::int64_t line = found[i].at.line;
    auto it = std::lower_bound(lines.begin(), lines.end(), line,
                               [](const LineSpot& spot, std::int64_t l) { return spot.line < l; });
    if (it != lines.end() && it->line == line) spots[i] = it->spot;
  }
  return spots;
}

std::vector<FindingSpot> spots_of_findings(const std::vector<LineSpot>& lines,
                                           const std::vector<Finding>& found) {
  std::vector<FindingSpot> spots(found.size());
  std::size_t at = 0;  // the first kept line not before the latest finding's
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::int64_t line = found[i].at.line;
    // Out of line order: back to where a search from the start would stop.
    if (at > 0 && lines[at - 1].line >= line) {
      at = static_cast<std::size_t>(
          std::lower_bound(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at), line,
                           [](const LineSpot& spot, std::int64_t l) { return spot.line < l; }) -
          lines.begin());
    }
    while (at < lines.size() && lines[at].line < line) ++at;
    if (at < lines.size() && lines[at].line == line) spots[i] = lines[at].spot;
  }
  return spots;
}

PageFindings finish_findings(FirstPass& out) {
  // The open test's findings while its rows are at hand, then the file's.
  check_end_unit(out.checker.state);
  after_checker(out);
  std::vector<Finding> found = check_end_file(out.checker.state);
  std::vector<FindingSpot> spots = spots_of_findings(out.lines, found);
  return order_findings(std::move(found), std::move(spots));
}

}  // namespace kestrafon
