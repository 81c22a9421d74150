// Many generated suites through both programs: the page's rows, cell by
// cell, against the listing's rows. Both are read back from what the
// programs wrote, each by its own format, into the same shape: sections with
// their heading and heading continuation lines, and rows (statement rows
// with their continuation lines and annotations, header rows, stray lines),
// the links of the page taken out, its default tables, test headers and
// Comments column and the markers of findings left aside (the listing has
// none of them); every link of the page, the summary's of the findings
// among them, must name an id of the page.
#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "suite_generator.h"

namespace {

using kestrafon_test::read_file;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

// One row as the reader of a page sees it; `kind` is "statement",
// "header" or "stray:CLASS".
struct Row {
  std::string kind;
  std::string number, label, level, text;
  std::vector<std::string> continuations, constraints, verdicts;
};

struct Section {
  std::string heading;
  std::vector<std::string> heading_lines;  // level, ':', text
  std::vector<Row> rows;
};

std::string describe(const Row& row) {
  std::string s =
      row.kind + " [" + row.number + "] [" + row.label + "] [" + row.level + "] [" + row.text + "]";
  for (const std::string& c : row.continuations) s += " cntd[" + c + "]";
  for (const std::string& c : row.constraints) s += " cref[" + c + "]";
  for (const std::string& v : row.verdicts) s += " verdict[" + v + "]";
  return s;
}

// --- the listing ---------------------------------------------------------

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

const std::string kCref = "    >Cref> ";
const std::string kVerdict = "             >>> ";

// Takes the annotations off the end of a listing line, in their order, and
// returns what stands before them.
std::string take_annotations(const std::string& line, Row& into) {
  std::size_t first = std::min(line.find(kCref), line.find(kVerdict));
  if (first == std::string::npos) return line;
  std::string rest = line.substr(first);
  while (!rest.empty()) {
    bool is_cref = rest.rfind(kCref, 0) == 0;
    rest.erase(0, is_cref ? kCref.size() : kVerdict.size());
    std::size_t next = std::min(rest.find(kCref), rest.find(kVerdict));
    (is_cref ? into.constraints : into.verdicts).push_back(rest.substr(0, next));
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  return line.substr(0, first);
}

std::size_t leading_tabs(const std::string& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == '\t') ++n;
  return n;
}

// Annotations and continuation lines go to the section's latest statement
// row, as the page has them; without one they are stray.
void attach(Section& section, const Row& latest_parts) {
  Row* target = nullptr;
  for (auto it = section.rows.rbegin(); it != section.rows.rend(); ++it) {
    if (it->kind == "statement") {
      target = &*it;
      break;
    }
  }
  if (target != nullptr) {
    target->continuations.insert(target->continuations.end(), latest_parts.continuations.begin(),
                                 latest_parts.continuations.end());
    target->constraints.insert(target->constraints.end(), latest_parts.constraints.begin(),
                               latest_parts.constraints.end());
    target->verdicts.insert(target->verdicts.end(), latest_parts.verdicts.begin(),
                            latest_parts.verdicts.end());
    return;
  }
  for (const std::string& c : latest_parts.continuations) {
    section.rows.push_back({"stray:cntd", "", "", latest_parts.level, c, {}, {}, {}});
  }
  for (const std::string& c : latest_parts.constraints) {
    section.rows.push_back({"stray:constraint", "", "", "", c, {}, {}, {}});
  }
  for (const std::string& v : latest_parts.verdicts) {
    section.rows.push_back({"stray:verdict", "", "", "", v, {}, {}, {}});
  }
}

std::vector<Section> listing_sections(const std::string& listing) {
  std::vector<Section> sections;
  std::vector<std::string> lines = split(listing, "\r\n");
  bool after_blank = false;
  bool in_heading = false;
  for (const std::string& line : lines) {
    if (line.empty()) {
      after_blank = true;
      continue;
    }
    bool blank_before = after_blank;
    after_blank = false;
    if (blank_before && (line.rfind("Test Case: ", 0) == 0 || line.rfind("Test Step: ", 0) == 0)) {
      sections.push_back({line, {}, {}});
      in_heading = true;
      continue;
    }
    if (sections.empty()) sections.push_back({"", {}, {}});
    Section& section = sections.back();
    if (in_heading && line.rfind(std::string(20, ' '), 0) == 0) {
      std::string rest = line.substr(20);
      std::size_t tabs = leading_tabs(rest);
      section.heading_lines.push_back(std::to_string(tabs) + ":" + rest.substr(tabs));
      continue;
    }
    in_heading = false;
    Row parts;
    if (line.rfind("--cntd" + std::string(12, ' '), 0) == 0) {
      std::string rest = take_annotations(line.substr(18), parts);
      std::size_t tabs = leading_tabs(rest);
      parts.level = std::to_string(tabs);
      parts.continuations.push_back(rest.substr(tabs));
      attach(section, parts);
      continue;
    }
    if (line.rfind(kCref, 0) == 0 || line.rfind(kVerdict, 0) == 0) {
      take_annotations(line, parts);
      attach(section, parts);
      continue;
    }
    std::smatch match;
    static const std::regex kStatement(R"(^ *(-?[0-9]+) (.*?) <(\t*)(.*)$)");
    if (std::regex_match(line, match, kStatement)) {
      Row row;
      row.kind = "statement";
      row.number = match[1];
      row.label = match[2];
      row.label.erase(row.label.find_last_not_of(' ') + 1);
      row.level = std::to_string(match[3].length());
      row.text = take_annotations(match[4], row);
      section.rows.push_back(row);
      continue;
    }
    // After an empty line: a header row's text.
    section.rows.push_back({"header", "", "", "", line, {}, {}, {}});
  }
  return sections;
}

// --- the page --------------------------------------------------------------

// The text of a cell without the links in it: the listing has no links.
std::string without_links(const std::string& s) {
  if (s.find("<a ") == std::string::npos) return s;
  static const std::regex kLink(R"(<a href="#[^"]*">|</a>)");
  return std::regex_replace(s, kLink, "");
}

std::string unescape(std::string s) {
  s = without_links(s);
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [entity, text] : entities) {
      if (s.compare(i, std::strlen(entity), entity) == 0) {
        out += text;
        i += std::strlen(entity);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

// The text between `open` (searched from `at`) and `close`; `at` moves past.
std::string between(const std::string& s, std::size_t& at, const std::string& open,
                    const std::string& close) {
  std::size_t start = s.find(open, at);
  if (start == std::string::npos) return "<missing " + open + ">";
  start += open.size();
  std::size_t end = s.find(close, start);
  at = end + close.size();
  return s.substr(start, end - start);
}

std::string attribute(const std::string& line, const std::string& name) {
  std::size_t at = 0;
  return between(line, at, name + "=\"", "\"");
}

std::vector<std::string> cell_lines(const std::string& cell) {
  if (cell.empty()) return {};
  std::vector<std::string> lines;
  for (const std::string& part : split(cell, "<br>")) lines.push_back(unescape(part));
  return lines;
}

// The line without the markers of findings, which the listing has not.
std::string without_markers(const std::string& line) {
  static const std::regex kMarker(
      R"re(<p class="finding (error|warning)" id="finding-[0-9]+">.*?</p>)re");
  if (line.find("<p class=\"finding ") == std::string::npos) return line;
  return std::regex_replace(line, kMarker, "");
}

std::vector<Section> page_sections(const std::string& page) {
  std::vector<Section> sections;
  bool in_default = false;  // the listing has no default tables: they are left out
  for (const std::string& marked : split(page, "\n")) {
    const std::string line = without_markers(marked);
    if (line.rfind("<section ", 0) == 0) {
      in_default = line.rfind("<section class=\"default\"", 0) == 0;
      if (!in_default) sections.push_back({"", {}, {}});
    } else if (in_default) {
      continue;
    } else if (line.rfind("<h2>", 0) == 0) {
      sections.back().heading = unescape(line.substr(4, line.size() - 9));
    } else if (line.rfind("<p class=\"heading-cntd\"", 0) == 0) {
      std::size_t at = 0;
      std::string text = between(line, at, "\">", "</p>");
      sections.back().heading_lines.push_back(attribute(line, "data-level") + ":" + unescape(text));
    } else if (line.rfind("<tr class=\"header\"", 0) == 0) {
      std::size_t at = 0;
      sections.back().rows.push_back({"header",
                                      "",
                                      "",
                                      "",
                                      unescape(between(line, at, "<td colspan=\"6\">", "</td>")),
                                      {},
                                      {},
                                      {}});
    } else if (line.rfind("<tr class=\"stray\"", 0) == 0) {
      std::size_t at = 0;
      std::string cls = between(line, at, "<td colspan=\"6\" class=\"", "\"");
      std::string text = between(line, at, ">", "</td>");
      cls = cls.substr(0, cls.find(' '));
      std::string level = cls == "cntd" ? attribute(line, "data-level") : "";
      sections.back().rows.push_back({"stray:" + cls, "", "", level, unescape(text), {}, {}, {}});
    } else if (line.rfind("<tr id=", 0) == 0) {
      if (sections.empty()) sections.push_back({"", {}, {}});
      Row row;
      row.kind = "statement";
      row.level = attribute(line, "data-level");
      std::size_t at = 0;
      row.number = between(line, at, "<td class=\"no\">", "</td>");
      row.label = unescape(between(line, at, "<td class=\"label\">", "</td>"));
      std::string behaviour = between(line, at, "<td class=\"behaviour\">", "</td>");
      std::vector<std::string> pieces = split(behaviour, "<div class=\"cntd\">");
      row.text = unescape(pieces[0]);
      for (std::size_t i = 1; i < pieces.size(); ++i) {
        row.continuations.push_back(unescape(pieces[i].substr(0, pieces[i].size() - 6)));
      }
      row.constraints = cell_lines(between(line, at, "<td class=\"constraint\">", "</td>"));
      std::string verdict_open = line.substr(line.find("<td class=\"verdict", at));
      std::size_t vat = 0;
      row.verdicts = cell_lines(between(verdict_open, vat, "\">", "</td>"));
      sections.back().rows.push_back(row);
    }
  }
  return sections;
}

void expect_same_rows(const std::vector<Section>& listing, const std::vector<Section>& page) {
  ASSERT_EQ(listing.size(), page.size());
  for (std::size_t s = 0; s < listing.size(); ++s) {
    SCOPED_TRACE("section " + std::to_string(s) + ": " + listing[s].heading);
    ASSERT_EQ(listing[s].heading, page[s].heading);
    ASSERT_EQ(listing[s].heading_lines, page[s].heading_lines);
    ASSERT_EQ(listing[s].rows.size(), page[s].rows.size());
    for (std::size_t r = 0; r < listing[s].rows.size(); ++r) {
      ASSERT_EQ(describe(listing[s].rows[r]), describe(page[s].rows[r])) << "row " << r;
    }
  }
}

// Every attribute value `name`="..." of the page.
std::vector<std::string> attribute_values(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  const std::string open = " " + name + "=\"";
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    std::size_t end = page.find('"', at);
    values.push_back(page.substr(at, end - at));
  }
  return values;
}

// Every internal link of the page names an id the page has; returns how
// many links there are.
std::size_t expect_links_resolve(const std::string& page) {
  std::vector<std::string> ids = attribute_values(page, "id");
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id stands twice";
  std::vector<std::string> hrefs = attribute_values(page, "href");
  for (const std::string& href : hrefs) {
    EXPECT_EQ(href.rfind('#', 0), 0u) << href;
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), href.substr(1))) << href;
  }
  return hrefs.size();
}

// --- the findings --------------------------------------------------------

// kestrafon-check's findings as the page words them, one string each:
// "Error line N: TEXT (NOTE: line M) [RULE]", sorted.
std::vector<std::string> checker_findings(const std::string& output) {
  std::vector<std::string> found;
  static const std::regex kLine(R"re([^:]*:(-?[0-9]+):[0-9]+: (error|warning|note): (.*))re");
  for (const std::string& line : split(output, "\n")) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    if (m[2] == "note") {
      std::string& last = found.back();
      last.insert(last.rfind(" ["), " (" + m[3].str() + ": line " + m[1].str() + ")");
      continue;
    }
    found.push_back((m[2] == "error" ? "Error line " : "Warning line ") + m[1].str() + ": " +
                    m[3].str());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The entries of the page's summary of findings, their markup taken out,
// sorted; and the count of the markers at the elements, which must be
// those of the entries linked to them (the links resolve: see below).
std::vector<std::string> page_findings(const std::string& page, std::size_t& markers,
                                       std::size_t& linked) {
  static const std::regex kTag("<[^>]*>");
  std::vector<std::string> found;
  markers = 0;
  linked = 0;
  for (const std::string& line : split(page, "\n")) {
    if (line.rfind("<li class=\"error\">", 0) == 0 ||
        line.rfind("<li class=\"warning\">", 0) == 0) {
      linked += line.find("<a href=\"#finding-") != std::string::npos;
      found.push_back(unescape(std::regex_replace(line, kTag, "")));
    }
    for (std::size_t at = line.find("<p class=\"finding "); at != std::string::npos;
         at = line.find("<p class=\"finding ", at + 1)) {
      ++markers;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct Variant {
  kestrafon_bench::Profile profile;
  std::uint32_t seed;
  int indent;
  bool crlf;
};

// The example, then generated suites of both profiles: several seeds, tags
// indented or not, LF or CR LF line ends.
TEST(HtmlRows, PageRowsAreTheListingRowsCellByCell) {
  ScratchDir dir;
  std::vector<std::pair<std::string, std::string>> suites = {
      {"sample", read_file(std::string(KESTRAFON_EXAMPLES) + "/sample.mp")}};
  using kestrafon_bench::Profile;
  const Variant variants[] = {{Profile::shallow, 1, 0, false}, {Profile::shallow, 2, 2, false},
                              {Profile::shallow, 3, 0, true},  {Profile::shallow, 4, 3, true},
                              {Profile::deep, 5, 0, false},    {Profile::deep, 6, 1, false},
                              {Profile::deep, 7, 2, true},     {Profile::deep, 8, 0, true}};
  for (const Variant& variant : variants) {
    kestrafon_bench::SuiteOptions options;
    options.profile = variant.profile;
    options.size = 400 * 1000;
    options.seed = variant.seed;
    options.indent = variant.indent;
    options.crlf = variant.crlf;
    suites.emplace_back(std::string(kestrafon_bench::profile_name(variant.profile)) + " seed " +
                            std::to_string(variant.seed) + " indent " +
                            std::to_string(variant.indent) + (variant.crlf ? " CR LF" : " LF"),
                        kestrafon_bench::make_suite(options));
  }
  struct {
    std::size_t statements = 0, headers = 0, continuations = 0, annotations = 0, heading_lines = 0;
    std::size_t links = 0, findings = 0;
  } seen;
  for (const auto& [name, suite] : suites) {
    SCOPED_TRACE(name);
    write_file(dir.file("suite.mp"), suite);
    kestrafon_test::RunOptions listing_run;
    listing_run.cwd = dir.path;
    ASSERT_EQ(kestrafon_test::run_kestrafon({"suite.mp"}, listing_run).status, 0);
    kestrafon_test::RunOptions page_run;
    page_run.cwd = dir.path;
    ASSERT_EQ(kestrafon_test::run_page_tool({"suite.mp"}, page_run).status, 0);
    std::vector<Section> from_listing = listing_sections(read_file(dir.file("kestrafon.lst")));
    std::string page = read_file(dir.file("kestrafon.html"));
    std::vector<Section> from_page = page_sections(page);
    seen.links += expect_links_resolve(page);
    ASSERT_GT(from_listing.size(), 4u);
    expect_same_rows(from_listing, from_page);
    // The page's findings are kestrafon-check's, each at a marker.
    kestrafon_test::RunResult checked =
        kestrafon_test::run_program(KESTRAFON_CHECK_BINARY, {"suite.mp"}, listing_run);
    std::size_t markers = 0, linked = 0;
    std::vector<std::string> on_page = page_findings(page, markers, linked);
    EXPECT_EQ(on_page, checker_findings(checked.out));
    EXPECT_EQ(markers, on_page.size());
    EXPECT_EQ(linked, on_page.size());
    seen.findings += on_page.size();
    for (const Section& section : from_listing) {
      for (const Row& row : section.rows) {
        seen.statements += row.kind == "statement";
        seen.headers += row.kind == "header";
        seen.continuations += row.continuations.size();
        seen.annotations += row.constraints.size() + row.verdicts.size();
      }
      seen.heading_lines += section.heading_lines.size();
    }
  }
  // Every kind of content was there to compare.
  EXPECT_GT(seen.statements, 10000u);
  EXPECT_GT(seen.headers, 10u);
  EXPECT_GT(seen.continuations, 1000u);
  EXPECT_GT(seen.annotations, 5000u);
  EXPECT_GT(seen.heading_lines, 10u);
  EXPECT_GT(seen.links, 1000u);
  EXPECT_GT(seen.findings, 1000u);
}

}  // namespace
