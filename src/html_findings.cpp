#include "html_findings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "html_text.h"

namespace kestrafon {

PageFindings order_findings(std::vector<Finding> found, std::vector<FindingSpot> spots) {
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The findings come in line order, which is nearly always the page's
  // already: only those of a heading's defaults go after the heading's own.
  auto before = [&spots](std::size_t a, std::size_t b) {
    if (spots[a].element != spots[b].element) return spots[a].element < spots[b].element;
    return spots[a].in_defaults < spots[b].in_defaults;
  };
  PageFindings page;
  if (std::is_sorted(order.begin(), order.end(), before)) {
    page.found = std::move(found);
    page.spots = std::move(spots);
  } else {
    std::stable_sort(order.begin(), order.end(), before);
    for (std::size_t i : order) {
      page.found.push_back(std::move(found[i]));
      page.spots.push_back(spots[i]);
    }
  }
  for (const Finding& finding : page.found) {
    if (rule_info(finding.rule).error) {
      ++page.errors;
    } else {
      ++page.warnings;
    }
  }
  return page;
}

namespace {

constexpr std::size_t kSummaryPart = 200;

void put_number(Sink& out, std::uint64_t n) {
  DigitBuffer buffer;
  put_bytes(out, decimal_digits(static_cast<std::int64_t>(n), buffer));
}

void put_count(Sink& out, std::size_t n, std::string_view one, std::string_view more) {
  put_number(out, n);
  put_bytes(out, " ");
  put_bytes(out, n == 1 ? one : more);
}

// `text` escaped in place in the sink's buffer, as every text of the page
// is; one longer than the whole buffer holds goes through a string.
void put_escaped_text(Sink& out, std::string_view text) {
  std::size_t most = kEscapeRoomPerByte * text.size();
  if (most > out.capacity - out.used) flush_sink(out);
  if (most > out.capacity - out.used) return put_bytes(out, escaped(text));
  char* end = escape_into(out.buffer.get() + out.used, text);
  out.used = static_cast<std::size_t>(end - out.buffer.get());
}

std::string_view severity(const Finding& finding) {
  return rule_info(finding.rule).error ? "error" : "warning";
}

// "Error" or "Warning" and the line, the words a reader and a screen
// reader go by.
void put_severity_and_line(Sink& out, const Finding& finding) {
  put_bytes(out, rule_info(finding.rule).error ? "<b>Error</b> line " : "<b>Warning</b> line ");
  DigitBuffer buffer;
  put_bytes(out, decimal_digits(finding.at.line, buffer));
}

// The finding's text (the checker's, whose bytes beyond ASCII are \xNN
// already, escaped here for the page), its note and its rule.
void put_text_and_rule(Sink& out, const Finding& finding) {
  put_bytes(out, ": ");
  put_escaped_text(out, finding.text);
  // Plain text but for the severity: a page of 10^5 findings holds each
  // twice, and its size is most of what a browser takes to open it.
  if (finding.has_note) {
    put_bytes(out, " (");
    put_bytes(out, finding.note);
    put_bytes(out, ": line ");
    DigitBuffer buffer;
    put_bytes(out, decimal_digits(finding.note_at.line, buffer));
    put_bytes(out, ")");
  }
  put_bytes(out, " [");
  put_bytes(out, rule_info(finding.rule).id);
  put_bytes(out, "]");
}

void put_marker_id(Sink& out, std::size_t at) {
  put_bytes(out, "finding-");
  put_number(out, at + 1);
}

void put_summary_entry_plain(Sink& out, const PageFindings& findings, std::size_t at) {
  const Finding& finding = findings.found[at];
  put_bytes(out, "<li class=\"");
  put_bytes(out, severity(finding));
  put_bytes(out, "\">");
  bool linked = findings.spots[at].element != 0;
  if (linked) {
    put_bytes(out, "<a href=\"#");
    put_marker_id(out, at);
    put_bytes(out, "\">");
  }
  put_severity_and_line(out, finding);
  if (linked) put_bytes(out, "</a>");
  put_text_and_rule(out, finding);
  put_bytes(out, "</li>\n");
}

// The number `n` as decimal_digits writes it, stored at `to`; returns the
// end. At most 21 bytes.
char* store_decimal(char* to, std::int64_t n) {
  if (n >= 0) return store_digits(to, static_cast<std::uint64_t>(n));
  *to = '-';
  return store_digits(to + 1, 0 - static_cast<std::uint64_t>(n));
}

// A fixed piece of markup stored at `to`; returns the end.
template <std::size_t N>
char* store(char* to, const char (&piece)[N]) {
  return copy_text(to, piece, N - 1);
}

char* store(char* to, std::string_view piece) {
  return copy_text(to, piece.data(), piece.size());
}

// The id of `rule` with its size, measured once for all findings.
std::string_view rule_id(Rule rule) {
  static const std::array<std::string_view, kRuleCount> ids = [] {
    std::array<std::string_view, kRuleCount> views;
    for (std::size_t i = 0; i < kRuleCount; ++i) views[i] = rule_info(static_cast<Rule>(i)).id;
    return views;
  }();
  return ids[static_cast<std::size_t>(rule)];
}

// The number of the summary's latest entry as decimal digits, the last
// `size` bytes of `digits`: counted up an entry at a time instead of made
// again from the number.
struct EntryNumber {
  char digits[24] = {};
  std::size_t size = 0;
};

// The number after the latest (1 for the first entry), as digits.
std::string_view next_number(EntryNumber& number) {
  char* end = number.digits + sizeof number.digits;
  char* start = end - number.size;
  char* p = end;
  while (p != start && p[-1] == '9') *--p = '0';
  if (p == start) {
    *--p = '1';
    ++number.size;
  } else {
    ++p[-1];
  }
  return std::string_view(end - number.size, number.size);
}

// The most an entry or a marker takes beside its text and its note: its
// markup, its rule's id, its id and its lines (20 bytes each at most).
constexpr std::size_t kEntryRoom = 200;

// Where the entry or marker of `finding` is stored in `out`'s buffer,
// after a flush when it does not fit the free room; null when it does not
// fit an empty buffer either (the plain rule writes it then).
char* entry_room(Sink& out, const Finding& finding) {
  std::size_t most = kEntryRoom + kEscapeRoomPerByte * finding.text.size();
  if (finding.has_note) most += std::strlen(finding.note);
  if (most > out.capacity - out.used) flush_sink(out);
  if (most > out.capacity - out.used) return nullptr;
  return out.buffer.get() + out.used;
}

void end_entry(Sink& out, const char* end) {
  out.used = static_cast<std::size_t>(end - out.buffer.get());
}

char* store_severity(char* to, bool error) {
  return error ? store(to, "<b>Error</b> line ") : store(to, "<b>Warning</b> line ");
}

// put_text_and_rule's bytes, stored at `to`.
char* store_text_and_rule(char* to, const Finding& finding) {
  to = escape_into(store(to, ": "), finding.text);
  if (finding.has_note) {
    to = store(store(to, " ("), std::string_view(finding.note));
    to = store_decimal(store(to, ": line "), finding.note_at.line);
    to = store(to, ")");
  }
  return store(store(store(to, " ["), rule_id(finding.rule)), "]");
}

// The entry of the finding at `at`, whose number (at + 1) is `number`.
void put_summary_entry(Sink& out, const PageFindings& findings, std::size_t at,
                       std::string_view number) {
  const Finding& finding = findings.found[at];
  char* to = entry_room(out, finding);
  if (to == nullptr) return put_summary_entry_plain(out, findings, at);
  const RuleInfo& info = rule_info(finding.rule);
  to = info.error ? store(to, "<li class=\"error\">") : store(to, "<li class=\"warning\">");
  if (findings.spots[at].element != 0) {
    to = store(to, "<a href=\"#finding-");
    to = store(store(to, number), "\">");
    to = store_decimal(store_severity(to, info.error), finding.at.line);
    to = store(to, "</a>");
  } else {
    to = store_decimal(store_severity(to, info.error), finding.at.line);
  }
  to = store_text_and_rule(to, finding);
  end_entry(out, store(to, "</li>\n"));
}

// The summary's heading with its counts, which opens its <nav>.
void put_summary_heading(Sink& out, std::size_t errors, std::size_t warnings) {
  put_bytes(out, "<nav class=\"findings\" aria-labelledby=\"findings\">\n<h2 id=\"findings\">");
  put_bytes(out, "Findings: ");
  put_count(out, errors, "error", "errors");
  put_bytes(out, ", ");
  put_count(out, warnings, "warning", "warnings");
  put_bytes(out, "</h2>\n");
}

void put_no_findings(Sink& out) {
  put_bytes(out, "<p class=\"findings\" id=\"findings\">Findings: none</p>\n");
}

// The list of the `count` findings at `place(0)` .. `place(count - 1)`,
// their entries written by `entry`.
template <class Place, class PutEntry>
void put_summary_list(Sink& out, const PageFindings& findings, std::size_t count, Place place,
                      PutEntry entry) {
  put_bytes(out, "<div class=\"findings-list\">\n<ol>\n");
  for (std::size_t i = 0; i < count; ++i) {
    // Lists of kSummaryPart entries, each laid out only when it is scrolled
    // near (content-visibility), so that a summary of 10^5 findings does
    // not hold up the page's opening.
    if (i != 0 && i % kSummaryPart == 0) {
      put_bytes(out, "</ol>\n<ol start=\"");
      put_number(out, i + 1);
      put_bytes(out, "\">\n");
    }
    entry(out, findings, place(i));
  }
  put_bytes(out, "</ol>\n</div>\n");
}

// The summary, its entries written by `entry`.
template <class PutEntry>
void put_summary(Sink& out, const PageFindings& findings, PutEntry entry) {
  if (findings.found.empty()) return put_no_findings(out);
  put_summary_heading(out, findings.errors, findings.warnings);
  put_summary_list(
      out, findings, findings.found.size(), [](std::size_t i) { return i; }, entry);
  put_bytes(out, "</nav>\n");
}

// The entry of the finding at `at` among some of them: its number made
// from `at`, as the entries are not counted through.
void put_some_entry(Sink& out, const PageFindings& findings, std::size_t at) {
  DigitBuffer buffer;
  put_summary_entry(out, findings, at, decimal_digits(static_cast<std::int64_t>(at) + 1, buffer));
}

}  // namespace

void put_findings_summary(Sink& out, const PageFindings& findings) {
  EntryNumber number;
  put_summary(out, findings, [&number](Sink& sink, const PageFindings& all, std::size_t at) {
    put_summary_entry(sink, all, at, next_number(number));
  });
}

void put_findings_summary_plain(Sink& out, const PageFindings& findings) {
  put_summary(out, findings, put_summary_entry_plain);
}

void put_finding_marker_plain(Sink& out, const PageFindings& findings, std::size_t at) {
  const Finding& finding = findings.found[at];
  put_bytes(out, "<p class=\"finding ");
  put_bytes(out, severity(finding));
  put_bytes(out, "\" id=\"");
  put_marker_id(out, at);
  put_bytes(out, "\">");
  put_severity_and_line(out, finding);
  put_text_and_rule(out, finding);
  put_bytes(out, "</p>");
}

void put_finding_marker(Sink& out, const PageFindings& findings, std::size_t at) {
  const Finding& finding = findings.found[at];
  char* to = entry_room(out, finding);
  if (to == nullptr) return put_finding_marker_plain(out, findings, at);
  const RuleInfo& info = rule_info(finding.rule);
  to = info.error ? store(to, "<p class=\"finding error\" id=\"finding-")
                  : store(to, "<p class=\"finding warning\" id=\"finding-");
  to = store(store_decimal(to, static_cast<std::int64_t>(at + 1)), "\">");
  to = store_decimal(store_severity(to, info.error), finding.at.line);
  to = store_text_and_rule(to, finding);
  end_entry(out, store(to, "</p>"));
}

void put_findings_summary_of(Sink& out, const PageFindings& findings, const std::uint32_t* at,
                             std::size_t count) {
  if (count == 0) return put_no_findings(out);
  std::size_t errors = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (rule_info(findings.found[at[i]].rule).error) ++errors;
  }
  put_summary_heading(out, errors, count - errors);
  put_findings_list_of(out, findings, at, count);
  put_bytes(out, "</nav>\n");
}

void put_findings_heading(Sink& out, const PageFindings& findings) {
  if (findings.found.empty()) return put_no_findings(out);
  put_summary_heading(out, findings.errors, findings.warnings);
}

void put_findings_list_of(Sink& out, const PageFindings& findings, const std::uint32_t* at,
                          std::size_t count) {
  put_summary_list(
      out, findings, count, [at](std::size_t i) { return std::size_t{at[i]}; }, put_some_entry);
}

}  // namespace kestrafon
