#include "html_findings.h"

#include <algorithm>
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

void put_summary_entry(Sink& out, const PageFindings& findings, std::size_t at) {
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

}  // namespace

namespace {

// The summary's heading with the counts; `counts` the errors and warnings.
void put_summary_heading(Sink& out, std::size_t errors, std::size_t warnings) {
  put_bytes(out, "<nav class=\"findings\" aria-labelledby=\"findings\">\n<h2 id=\"findings\">");
  put_bytes(out, "Findings: ");
  put_count(out, errors, "error", "errors");
  put_bytes(out, ", ");
  put_count(out, warnings, "warning", "warnings");
  put_bytes(out, "</h2>\n");
}

// The list of the findings at `at(0)` .. `at(count - 1)`, in that order.
template <class At>
void put_summary_list(Sink& out, const PageFindings& findings, std::size_t count, At at) {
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
    put_summary_entry(out, findings, at(i));
  }
  put_bytes(out, "</ol>\n</div>\n");
}

void put_no_findings(Sink& out) {
  put_bytes(out, "<p class=\"findings\" id=\"findings\">Findings: none</p>\n");
}

}  // namespace

void put_findings_summary(Sink& out, const PageFindings& findings) {
  if (findings.found.empty()) return put_no_findings(out);
  put_summary_heading(out, findings.errors, findings.warnings);
  put_summary_list(out, findings, findings.found.size(), [](std::size_t i) { return i; });
  put_bytes(out, "</nav>\n");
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
  put_summary_list(out, findings, count, [at](std::size_t i) { return std::size_t{at[i]}; });
}

void put_finding_marker(Sink& out, const PageFindings& findings, std::size_t at) {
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

}  // namespace kestrafon
