#include "html_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "html_text.h"

namespace kestrafon {

namespace {

// Light and dark colours by prefers-color-scheme, plain black on white in
// print; nesting drawn as left padding with a guide line per level, from the
// row's --level; verdicts by colour and weight, and always by their text;
// links underlined in every scheme, and the section or row a link led to
// marked.
constexpr std::string_view kStyle = R"css(:root {
  color-scheme: light dark;
  --text: #1d1f23; --page: #ffffff; --muted: #5c6370; --rule: #d9dde4; --guide: #c3c9d4;
  --header: #eaeef5; --stray: #fdf1dc; --link: #0b57c2; --target: #fff3b0;
  --pass: #0f6128; --pass-back: #e0f2e5;
  --fail: #a0111a; --fail-back: #fbe2e3;
  --inconc: #774f00; --inconc-back: #fbefd2;
  --step: 1.5rem;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e2e4e8; --page: #15171b; --muted: #9ba2ae; --rule: #2f333b; --guide: #434955;
    --header: #212634; --stray: #33291a; --link: #8cb8ff; --target: #3d3612;
    --pass: #84dc9f; --pass-back: #13301c;
    --fail: #ff9299; --fail-back: #3b1619;
    --inconc: #f3c86e; --inconc-back: #362a11;
  }
}
body {
  margin: 1.5rem auto; padding: 0 1rem; max-width: 90rem;
  font: 1rem/1.4 system-ui, sans-serif; color: var(--text); background: var(--page);
}
h1 { font-size: 1.6rem; margin: 0 0 1rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .2rem; }
h1, h2, .heading-cntd { font-family: ui-monospace, monospace; white-space: pre-wrap; }
p.heading-cntd { margin: 0; color: var(--muted); }
table { border-collapse: collapse; width: 100%; margin-top: .5rem; font: .9rem/1.35 ui-monospace, monospace; }
th { text-align: left; font-weight: 600; color: var(--muted); padding: .2rem .5rem; border-bottom: 2px solid var(--rule); }
td { vertical-align: top; padding: .1rem .5rem; border-bottom: 1px solid var(--rule); white-space: pre-wrap; tab-size: 4; }
td.no { text-align: right; color: var(--muted); }
td.label { font-weight: 600; }
td.behaviour {
  --indent: calc(clamp(0, var(--level, 0), 40) * var(--step));
  padding-left: calc(.5rem + var(--indent));
  background: repeating-linear-gradient(to right, var(--guide) 0 1px, transparent 1px var(--step)) no-repeat .5rem 0 / var(--indent) 100%;
}
tr.header td { background: var(--header); font-weight: 600; padding-top: .4rem; }
tr.stray td { background: var(--stray); font-style: italic; }
td.verdict.pass { color: var(--pass); background: var(--pass-back); }
td.verdict.fail { color: var(--fail); background: var(--fail-back); font-weight: 700; }
td.verdict.inconc { color: var(--inconc); background: var(--inconc-back); }
td.verdict.prelim { font-style: italic; }
.no-tests { font-style: italic; color: var(--muted); }
a { color: var(--link); text-decoration: underline; }
nav.index { margin: 0 0 1.5rem; }
nav.index h2 { margin: 0 0 .3rem; }
nav.index ol { columns: 20rem; column-gap: 2rem; margin: 0; padding-left: 2.5rem; font-family: ui-monospace, monospace; }
nav.index li { break-inside: avoid; }
nav.index .kind { color: var(--muted); font: .8rem system-ui, sans-serif; }
tr:target td, section:target > h2 { background: var(--target); }
@media print {
  :root {
    color-scheme: light;
    --text: #000000; --page: #ffffff; --muted: #444444; --rule: #bbbbbb; --guide: #cccccc;
    --header: #eeeeee; --stray: #f4f4f4;
    --pass: #0f6128; --fail: #a0111a; --inconc: #774f00;
  }
  body { margin: 0; padding: 0; max-width: none; font-size: 10pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  h2 { break-after: avoid; }
  a { color: inherit; }
  nav.index { break-after: page; }
}
)css";

constexpr std::string_view kTableStart =
    "<table>\n<thead><tr><th>No</th><th>Label</th><th>Behaviour</th><th>Constraint</th>"
    "<th>Verdict</th></tr></thead>\n<tbody>\n";

HtmlPage make_page(Sink out) {
  HtmlPage page;
  page.out = std::move(out);
  return page;
}

void put(HtmlPage& page, std::string_view bytes) {
  put_bytes(page.out, bytes);
}

// put_escaped for a text that does not fit the buffer's free room: in
// buffer-sized pieces.
void put_escaped_slow(HtmlPage& page, std::string_view text) {
  Sink& out = page.out;
  while (!text.empty()) {
    std::size_t room = (out.capacity - out.used) / kEscapeRoomPerByte;
    if (room < text.size() && out.used > 0) {
      flush_sink(out);
      continue;
    }
    std::size_t n = std::min(room, text.size());
    char* end = escape_into(out.buffer.get() + out.used, text.substr(0, n));
    out.used = static_cast<std::size_t>(end - out.buffer.get());
    text.remove_prefix(n);
  }
}

// The HTML form of `text`, escaped in place in the buffer: `prefix`, fixed
// markup, goes in front of it with the same check of the room.
inline void put_escaped(HtmlPage& page, std::string_view text, std::string_view prefix = {}) {
  Sink& out = page.out;
  if (prefix.size() + kEscapeRoomPerByte * text.size() <= out.capacity - out.used) {
    char* p = copy_bytes(out.buffer.get() + out.used, prefix.data(), prefix.size());
    out.used = static_cast<std::size_t>(escape_into(p, text) - out.buffer.get());
    return;
  }
  put_bytes(out, prefix);
  put_escaped_slow(page, text);
}

// Decimal digits of `n`, written at `to`; returns the end (at most 20 bytes).
// Levels and statement numbers are nearly always below 100.
char* put_digits(char* to, std::int64_t n) {
  if (n >= 0 && n < 100) {
    if (n < 10) {
      to[0] = static_cast<char>('0' + n);
      return to + 1;
    }
    to[0] = static_cast<char>('0' + n / 10);
    to[1] = static_cast<char>('0' + n % 10);
    return to + 2;
  }
  DigitBuffer buffer;
  std::string_view digits = decimal_digits(n, buffer);
  std::memcpy(to, digits.data(), digits.size());
  return to + digits.size();
}

void put_number(HtmlPage& page, std::int64_t n) {
  char digits[24];
  put(page, std::string_view(digits, static_cast<std::size_t>(put_digits(digits, n) - digits)));
}

std::string_view strip_lf(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// `text` escaped, with each name it links to as a link: `link` is its first
// one, found already by `search`.
void put_linked(HtmlPage& page, std::string_view text, Link link, LinkSearch& search) {
  std::size_t at = 0;
  for (;;) {
    put_escaped(page, text.substr(at, link.start - at));
    put(page, "<a href=\"#");
    put(page, *link.id);
    put(page, "\">");
    put_escaped(page, text.substr(link.start, link.size));
    put(page, "</a>");
    at = link.start + link.size;
    if (!next_link(page.links, search, link)) break;
  }
  put_escaped(page, text.substr(at));
}

// The index of the tests, in suite order, before their sections.
void put_index(HtmlPage& page, const SuiteNames& names) {
  const IndexList& index = names.tests;
  if (index.empty()) return;
  put(page, "<nav class=\"index\" aria-labelledby=\"index\">\n<h2 id=\"index\">Index</h2>\n<ol>\n");
  std::string id;
  for (std::size_t at = 0; at < index.size(); ++at) {
    put(page, index_kind(index, at) == TestKind::test_case
                  ? "<li class=\"test-case\"><span class=\"kind\">Test Case</span> <a href=\"#"
                  : "<li class=\"test-step\"><span class=\"kind\">Test Step</span> <a href=\"#");
    id.clear();
    append_test_section_id(index, at, id);
    put(page, id);
    put(page, "\">");
    std::string_view name = index_name(index, at);
    if (name.empty()) {
      put(page, "<i>(no name)</i>");
    } else {
      put_escaped(page, name);
    }
    put(page, "</a></li>\n");
  }
  put(page, "</ol>\n</nav>\n");
}

void close_heading(HtmlPage& page) {
  if (!page.heading_open) return;
  put(page, "</h2>\n");
  page.heading_open = false;
}

// The verdicts kept for the open row, one per line.
std::string_view kept_verdicts(const HtmlPage& page) {
  if (page.verdict_is_short) return {page.short_verdict, page.short_verdict_size};
  return page.verdicts;
}

// The verdicts kept for the open row, escaped, one per line of the cell.
void put_verdicts(HtmlPage& page) {
  if (page.verdict_count == 1) return put_escaped(page, kept_verdicts(page));
  std::string_view rest = page.verdicts;
  for (;;) {
    std::size_t lf = rest.find('\n');
    put_escaped(page, rest.substr(0, lf));
    if (lf == std::string_view::npos) return;
    put(page, "<br>");
    rest.remove_prefix(lf + 1);
  }
}

// close_row_slow for the common row with a constraint, a verdict or both
// and nothing behind it, formatted in place with one check of the room:
// the same bytes as close_row_plain. False, writing nothing, for any other
// row or when the room is short.
bool close_row_in_place(HtmlPage& page) {
  constexpr std::string_view kConstraint = "</td><td class=\"constraint\">";
  constexpr std::string_view kVerdict = "</td><td class=\"verdict\">";
  constexpr std::string_view kVerdictClasses = "</td><td class=\"verdict ";
  constexpr std::string_view kRowEnd = "</td></tr>\n";
  constexpr std::size_t kFixed =
      kConstraint.size() + kVerdictClasses.size() + 2 + kRowEnd.size() + 16;
  if (page.verdict_count > 1 || !page.waiting_rows.empty()) return false;
  std::string_view classes = page.verdict_classes;
  Sink& out = page.out;
  std::string_view verdicts = kept_verdicts(page);
  if (kFixed + classes.size() + kEscapeRoomPerByte * verdicts.size() > out.capacity - out.used) {
    return false;
  }
  char* p = out.buffer.get() + out.used;
  auto copy = [&p](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  if (!page.in_constraint_cell) copy(kConstraint);
  if (classes.empty()) {
    copy(kVerdict);
  } else {
    copy(kVerdictClasses);
    p = copy_text(p, classes.data(), classes.size());
    copy("\">");
  }
  if (page.verdict_count == 1) p = escape_into(p, verdicts);
  copy(kRowEnd);
  out.used = static_cast<std::size_t>(p - out.buffer.get());
  return true;
}

// close_row for a row with annotations or rows behind it, piece by piece.
void close_row_plain(HtmlPage& page) {
  if (!page.in_constraint_cell && page.verdict_count == 0) {
    put(page, "</td><td class=\"constraint\"></td><td class=\"verdict\"></td></tr>\n");
  } else {
    if (!page.in_constraint_cell) put(page, "</td><td class=\"constraint\">");
    if (page.verdict_classes.empty()) {
      put(page, "</td><td class=\"verdict\">");
    } else {
      put(page, "</td><td class=\"verdict ");
      put(page, page.verdict_classes);
      put(page, "\">");
    }
    if (page.verdict_count > 0) put_verdicts(page);
    put(page, "</td></tr>\n");
  }
}

// close_row for a row with annotations or rows behind it.
void close_row_slow(HtmlPage& page) {
  if ((!page.in_constraint_cell && page.verdict_count == 0) || !close_row_in_place(page)) {
    close_row_plain(page);
  }
  page.row_open = false;
  page.in_constraint_cell = false;
  if (page.verdict_count > 0) {
    page.verdict_count = 0;
    page.verdicts.clear();
    page.verdict_is_short = false;
    page.verdict_classes = {};
  }
  if (!page.waiting_rows.empty()) {
    put(page, page.waiting_rows);
    page.waiting_rows.clear();
  }
}

// The open row's remaining cells, then the rows that waited behind it.
// Inline for the row that most often closes: its behaviour cell still open,
// with empty cells to follow and nothing behind it.
inline void close_row(HtmlPage& page) {
  if (!page.row_open) return;
  if (page.in_constraint_cell || page.verdict_count > 0 || !page.waiting_rows.empty()) {
    return close_row_slow(page);
  }
  put(page, "</td><td class=\"constraint\"></td><td class=\"verdict\"></td></tr>\n");
  page.row_open = false;
}

// Rows before the suite's first heading stand in a section of their own,
// without a heading, where the listing has them: at its start.
void ensure_section(HtmlPage& page) {
  if (!ensure_section(page.ids)) return;
  page.links = link_targets(page.names, page.ids);
  put(page, "<section class=\"untitled\" id=\"untitled\">\n");
}

void ensure_table(HtmlPage& page) {
  ensure_section(page);
  close_heading(page);
  if (page.table_open) return;
  put(page, kTableStart);
  page.table_open = true;
}

void close_section(HtmlPage& page) {
  if (!page.ids.in_section) return;
  close_row(page);
  close_heading(page);
  if (page.table_open) put(page, "</tbody>\n</table>\n");
  put(page, "</section>\n");
  page.ids.in_section = false;
  page.table_open = false;
}

// A row of one cell for what has no statement row to go with in its
// section; the cell's class says what it holds.
void write_stray(HtmlPage& page, std::string_view cell_class, std::string_view text) {
  ensure_table(page);
  put(page, "<tr class=\"stray\"><td colspan=\"5\" class=\"");
  put(page, cell_class);
  put(page, "\">");
  put_escaped(page, text);
  put(page, "</td></tr>\n");
}

}  // namespace

HtmlPage page_to_fd(int fd, std::size_t buffer_size) {
  return make_page(sink_to_fd(fd, buffer_size));
}

HtmlPage page_to_memory(std::string& out, std::size_t buffer_size) {
  return make_page(sink_to_memory(out, buffer_size));
}

HtmlPage page_discarding(std::size_t buffer_size) {
  return make_page(sink_discarding(buffer_size));
}

void begin_page(HtmlPage& page, std::string_view title, const SuiteNames* names) {
  page.names = names;
  put(page,
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  put(page, title);
  put(page, "</title>\n<style>\n");
  put(page, kStyle);
  put(page, "</style>\n</head>\n<body>\n<header>\n<h1>");
  put(page, title);
  put(page, "</h1>\n</header>\n");
  if (names != nullptr) put_index(page, *names);
  put(page, "<main>\n");
}

void end_page(HtmlPage& page) {
  close_section(page);
  if (!page.has_tests) {
    put(page, "<p class=\"no-tests\">This suite has no test case or test step.</p>\n");
  }
  put(page, "</main>\n</body>\n</html>\n");
}

bool flush_page(HtmlPage& page) {
  return flush_sink(page.out);
}

void write_heading(HtmlPage& page, TestKind kind, std::string_view text) {
  close_section(page);
  // The first pass gave each test its section id already.
  if (page.names != nullptr && page.tests_begun < page.names->tests.size()) {
    begin_known_section(page.ids, page.names->tests, page.tests_begun);
  } else {
    begin_test_section(page.ids, kind, text);
  }
  ++page.tests_begun;
  page.links = link_targets(page.names, page.ids);
  page.has_tests = true;
  put(page, kind == TestKind::test_case ? "<section class=\"test-case\" id=\""
                                        : "<section class=\"test-step\" id=\"");
  put(page, section_id(page.ids));
  put(page, kind == TestKind::test_case ? "\">\n<h2>Test Case: " : "\">\n<h2>Test Step: ");
  put_escaped(page, strip_lf(text));
  // Without a line break the listing writes the next line on the heading's.
  page.heading_open = true;
  if (!text.empty() && text.back() == '\n') close_heading(page);
}

void write_test_begin(HtmlPage& page) {
  if (begin_test_scope(page.ids)) page.links = link_targets(page.names, page.ids);
}

void write_heading_continuation(HtmlPage& page, int level, std::string_view text) {
  ensure_section(page);
  if (page.heading_open) {
    std::string_view shown = strip_lf(text);
    // An empty element would be dropped by some readers: an empty line
    // adds nothing to the heading's line.
    if (!shown.empty()) {
      put(page, "<span class=\"heading-cntd\">");
      put_escaped(page, shown);
      put(page, "</span>");
    }
    close_heading(page);
    return;
  }
  put(page, "<p class=\"heading-cntd\" data-level=\"");
  put_number(page, level);
  put(page, "\">");
  put_escaped(page, strip_lf(text));
  put(page, "</p>\n");
}

void write_header_row(HtmlPage& page, std::string_view text) {
  ensure_table(page);
  std::string row = "<tr class=\"header\" id=\"";
  append_next_header_id(page.ids, row);
  row += "\"><td colspan=\"5\">";
  append_escaped(row, strip_lf(text));
  row += "</td></tr>\n";
  // Behind an open row, whose cells may still get lines.
  if (page.row_open) {
    page.waiting_rows += row;
  } else {
    put(page, row);
  }
}

// Copies the `size` bytes at `from`, written before `to` already, again to
// `to`: one fixed-size copy for the short ones (digits of a number).
inline char* copy_again(char* to, const char* from, std::size_t size) {
  if (size <= 8) {
    copy8(to, from);
  } else {
    std::memcpy(to, from, size);
  }
  return to + size;
}

// The fixed markup of a statement row.
constexpr std::string_view kRowStart = "<tr id=\"";
constexpr std::string_view kLevel = "\" data-level=\"";
constexpr std::string_view kStyleLevel = "\" style=\"--level:";
constexpr std::string_view kNumber = "\"><td class=\"no\">";
constexpr std::string_view kLabel = "</td><td class=\"label\">";
constexpr std::string_view kBehaviour = "</td><td class=\"behaviour\">";

// A row's markup from the end of its id to its number cell, for one level:
// kLevel, the level, kStyleLevel, the level, kNumber. Made once for each
// level below 100, so that a row copies it as one fixed-size block.
struct LevelForm {
  char bytes[63];
  unsigned char size;
};
constexpr int kLevelForms = 100;

constexpr void append_form(LevelForm& form, std::string_view s) {
  for (char c : s) form.bytes[form.size++] = c;
}

constexpr void append_level(LevelForm& form, int level) {
  if (level >= 10) form.bytes[form.size++] = static_cast<char>('0' + level / 10);
  form.bytes[form.size++] = static_cast<char>('0' + level % 10);
}

constexpr std::array<LevelForm, kLevelForms> make_level_forms() {
  std::array<LevelForm, kLevelForms> forms{};
  for (int level = 0; level < kLevelForms; ++level) {
    LevelForm& form = forms[static_cast<std::size_t>(level)];
    append_form(form, kLevel);
    append_level(form, level);
    append_form(form, kStyleLevel);
    append_level(form, level);
    append_form(form, kNumber);
  }
  return forms;
}

constexpr std::array<LevelForm, kLevelForms> kLevelFormTable = make_level_forms();

void write_statement_row(HtmlPage& page, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  close_row(page);
  if (!page.table_open) ensure_table(page);
  // Most rows go on the numbering of their section.
  if (number > page.ids.last_number) {
    page.ids.last_number = number;
  } else {
    count_statement_row(page.ids, number);  // the rows of a test without a heading
  }
  page.row_open = true;

  // The digits take at most 20 bytes each, and the room for 20 more bytes
  // covers the fixed-size copies of digits and of a level's form.
  constexpr std::size_t kFixed = kRowStart.size() + kLevel.size() + kStyleLevel.size() +
                                 kNumber.size() + kLabel.size() + kBehaviour.size() + 5 * 20;
  const std::string& prefix = page.ids.row_id_prefix;
  std::size_t most = kFixed + prefix.size() + kEscapeRoomPerByte * (label.size() + text.size());
  Sink& out = page.out;
  Link link;
  LinkSearch search;
  bool linked = may_link(page.links, text) && first_link(page.links, text, true, search, link);
  if (!linked && most > out.capacity - out.used) flush_sink(out);
  if (linked || most > out.capacity - out.used) {  // a link, or longer than the whole buffer
    put(page, kRowStart);
    put(page, prefix);
    put_number(page, number);
    put(page, kLevel);
    put_number(page, level);
    put(page, kStyleLevel);
    put_number(page, level);
    put(page, kNumber);
    put_number(page, number);
    put(page, kLabel);
    put_escaped(page, label);
    put(page, kBehaviour);
    if (linked) {
      put_linked(page, text, link, search);
    } else {
      put_escaped(page, text);
    }
    return;
  }
  // Formatted in place, with one check of the room above: the fixed markup
  // as fixed-size copies, each number's digits made once, the level's
  // markup taken whole from its table.
  char* p = out.buffer.get() + out.used;
  auto copy = [&p](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  copy(kRowStart);
  p = copy_text(p, prefix.data(), prefix.size());
  const char* number_digits = p;
  p = put_digits(p, number);
  auto number_size = static_cast<std::size_t>(p - number_digits);
  if (level >= 0 && level < kLevelForms) {
    const LevelForm& form = kLevelFormTable[static_cast<std::size_t>(level)];
    std::memcpy(p, form.bytes, sizeof form);
    p += form.size;
  } else {
    copy(kLevel);
    const char* level_digits = p;
    p = put_digits(p, level);
    auto level_size = static_cast<std::size_t>(p - level_digits);
    copy(kStyleLevel);
    p = copy_again(p, level_digits, level_size);
    copy(kNumber);
  }
  p = copy_again(p, number_digits, number_size);
  copy(kLabel);
  if (!label.empty()) p = escape_into(p, label);
  copy(kBehaviour);
  p = escape_into(p, text);
  out.used = static_cast<std::size_t>(p - out.buffer.get());
}

void write_continuation_row(HtmlPage& page, int level, std::string_view text) {
  if (!page.row_open) {
    ensure_table(page);
    put(page, "<tr class=\"stray\" data-level=\"");
    put_number(page, level);
    put(page, "\" style=\"--level:");
    put_number(page, level);
    put(page, "\"><td colspan=\"5\" class=\"cntd\">");
    put_escaped(page, text);
    put(page, "</td></tr>\n");
    return;
  }
  if (page.in_constraint_cell) {
    // After a constraint the walk never continues a statement: should a
    // line come all the same, it stands below its row rather than be lost.
    std::string row = "<tr class=\"stray\"><td colspan=\"5\" class=\"cntd\">";
    append_escaped(row, text);
    page.waiting_rows += row + "</td></tr>\n";
    return;
  }
  put(page, "<div class=\"cntd\">");
  Link link;
  LinkSearch search;
  if (first_link(page.links, text, false, search, link)) {
    put_linked(page, text, link, search);
  } else {
    put_escaped(page, text);
  }
  put(page, "</div>");
}

void write_constraint(HtmlPage& page, std::string_view text) {
  if (!page.row_open) return write_stray(page, "constraint", text);
  if (page.in_constraint_cell) return put_escaped(page, text, "<br>");
  page.in_constraint_cell = true;
  put_escaped(page, text, "</td><td class=\"constraint\">");
}

void write_verdict(HtmlPage& page, std::string_view text) {
  if (!page.row_open) {
    std::string cell_class = "verdict";
    std::string_view classes = verdict_classes(text);
    if (!classes.empty()) cell_class.append(" ").append(classes);
    return write_stray(page, cell_class, text);
  }
  if (page.verdict_count++ == 0) {
    page.verdict_classes = verdict_classes(text);
    if (text.size() <= sizeof page.short_verdict) {
      copy_text(page.short_verdict, text.data(), text.size());
      page.short_verdict_size = static_cast<unsigned char>(text.size());
      page.verdict_is_short = true;
      return;
    }
  } else {
    if (page.verdict_is_short) {  // a second verdict: both in the string
      page.verdicts.assign(page.short_verdict, page.short_verdict_size);
      page.verdict_is_short = false;
    }
    page.verdicts += '\n';
  }
  page.verdicts.append(text.data(), text.size());  // cleared when its row closed
}

}  // namespace kestrafon
