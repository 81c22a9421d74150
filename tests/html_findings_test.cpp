// The checker's findings on the page, through both passes over small suites
// in memory: the element each marker stands at, and the summary that links
// to them.
#include <cstdint>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "check_suites.h"
#include "html_conversion.h"
#include "html_findings.h"
#include "html_first_pass.h"
#include "sink.h"
#include "suite_generator.h"

namespace {

std::string page_of(const std::string& suite) {
  kestrafon::PageInMemory page = kestrafon::page_in_memory(suite, "s.mp");
  EXPECT_TRUE(page.ready);
  EXPECT_EQ(page.result, kestrafon::ScanResult::done);
  return page.page;
}

// "WHERE:RULE" for each marker of the page, in page order: WHERE is the id
// of its row, or "heading SECTION" or "defaults SECTION" for one under a
// heading or in a test header's defaults.
std::string markers_of(const std::string& page) {
  static const std::regex kId(R"re( id="([^"]*)")re");
  static const std::regex kRule(
      R"re(<p class="finding [a-z]+" id="finding-[0-9]+">.*?\[([a-z-]+)\]</p>)re");
  std::istringstream lines(page);
  std::string line, section, found;
  while (std::getline(lines, line)) {
    std::smatch id;
    std::regex_search(line, id, kId);
    if (line.rfind("<section ", 0) == 0) section = id[1];
    std::string where = line.rfind("<tr ", 0) == 0 ? id[1].str()
                        : line.find("<dd class=\"defaults\">") != std::string::npos
                            ? "defaults " + section
                            : "heading " + section;
    for (std::sregex_iterator it(line.begin(), line.end(), kRule), end; it != end; ++it) {
      if (!found.empty()) found += ' ';
      found += where + ":" + (*it)[1].str();
    }
  }
  return found;
}

struct MarkerCase {
  const char* name;
  const char* shorthand;  // see check_suites.h; a whole suite when it begins with "$"
  const char* markers;
};

const MarkerCase kMarkerCases[] = {
    {"AttachAtItsRow", "case TC\n0 a\n1 +TS_X // PASS", "case-TC.r2:attach-undefined"},
    // Resolved at the end of the test, long after its row.
    {"GotoAtItsRow", "case TC\n0 L1: a\n1 -> L2\n1 b // PASS\n1 c // PASS",
     "case-TC.r2:goto-undefined"},
    // The verdict of the row above, found when a row comes below it.
    {"VerdictOnTheRowAbove", "case TC\n0 a // PASS\n1 b // PASS", "case-TC.r1:verdict-not-leaf"},
    // The label stands on its own line before the row's statement.
    {"LabelAtItsRow", "case TC\n0 L1: a\n1 L1: b // PASS", "case-TC.r2:label-duplicate"},
    {"VerdictAtItsRow", "case TC\n0 a // PASSED", "case-TC.r1:verdict-unknown"},
    {"LocalTreeAtItsHeaderRow", "case TC\n0 a // PASS\nheader LT\n0 b // PASS",
     "case-TC.h1:unused-tree"},
    {"TestStepUnderItsHeading", "case TC\n0 a // PASS\nstep TS\n0 b",
     "heading step-TS:unused-step"},
    {"DefaultsInTheTestHeader", "case TC\nrefs D_X, D_Y(1)\n0 a // PASS",
     "defaults case-TC:default-undefined defaults case-TC:default-undefined"},
    // A defaults reference the test header does not take goes with the row it follows.
    {"DefaultsAfterARow",
     "$Suite\n$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$BehaviourDescription\n"
     "$BehaviourLine\n$LabelId\n$Line [0] a\n$Cref\n$VerdictId PASS\n$End_BehaviourLine\n"
     "$DefaultsRef D_X\n$End_BehaviourDescription\n$End_TestCase\n",
     "case-TC.r1:default-undefined"},
    {"DefaultUnderItsHeading", "case TC\nrefs D\n0 a // PASS\ndefault D\n0 b\ndefault D\n0 c",
     "heading default-D.n2:name-duplicate heading default-D.n2:unused-default"},
    // A heading's own findings come before those of its defaults.
    {"HeadingThenDefaults", "case TC\nrefs D_X\ncase TC\nrefs D_Y\n0 a // PASS",
     "heading case-TC:empty-test defaults case-TC:default-undefined "
     "heading case-TC.n2:name-duplicate defaults case-TC.n2:default-undefined"},
    // The name a default table defines ends before its parameters.
    {"DefaultWithParameters", "case TC\nrefs D(1)\n0 a // PASS\ndefault D(p: INTEGER)\n0 b", ""},
};

class MarkerTable : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerTable, StandsAtTheElementItsLineFallsIn) {
  const MarkerCase& c = GetParam();
  std::string suite =
      c.shorthand[0] == '$' ? c.shorthand : kestrafon_test::check_suite_text(c.shorthand);
  EXPECT_EQ(markers_of(page_of(suite)), c.markers) << suite;
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkerTable, ::testing::ValuesIn(kMarkerCases),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) {
                           return std::string(info.param.name);
                         });

// The summary counts errors and warnings and links each finding to its
// marker in page order; the checker's text (\xNN for bytes beyond ASCII)
// is escaped for the page, so no name of the suite becomes markup.
TEST(HtmlFindings, SummaryLinksEachFindingWithItsTextEscaped) {
  std::string page = page_of(kestrafon_test::check_suite_text(
      "case TC\n0 +TS_<i>\xE9 // PASS\n1 a // PASS\nstep TS\n0 b"));
  std::size_t start = page.find("<nav class=\"findings\"");
  ASSERT_NE(start, std::string::npos);
  std::string summary = page.substr(start, page.find("</nav>", start) - start);
  EXPECT_EQ(summary,
            "<nav class=\"findings\" aria-labelledby=\"findings\">\n"
            "<h2 id=\"findings\">Findings: 1 error, 2 warnings</h2>\n<div "
            "class=\"findings-list\">\n<ol>\n"
            "<li class=\"error\"><a href=\"#finding-1\"><b>Error</b> line "
            "8</a>: no local tree or test step 'TS_&lt;i&gt;\\xE9' [attach-undefined]</li>\n"
            "<li class=\"warning\"><a href=\"#finding-2\"><b>Warning</b> "
            "line 10</a>: final verdict 'PASS' on a row with rows below it "
            "[verdict-not-leaf]</li>\n"
            "<li class=\"warning\"><a href=\"#finding-3\"><b>Warning</b> "
            "line 21</a>: test step 'TS' is never attached "
            "[unused-step]</li>\n</ol>\n</div>\n");
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(markers_of(page),
            "case-TC.r1:attach-undefined case-TC.r1:verdict-not-leaf heading step-TS:unused-step");
}

// A page without findings says so in one line; a finding of no element
// stands in the summary alone, with no link.
TEST(HtmlFindings, SummaryOfNoneAndOfNoElement) {
  std::string clean = page_of(kestrafon_test::check_suite_text("case TC\n0 a // PASS"));
  EXPECT_NE(clean.find("</header>\n<p class=\"findings\" id=\"findings\">Findings: none</p>\n"),
            std::string::npos);
  EXPECT_EQ(clean.find("class=\"finding "), std::string::npos);
  std::string none = page_of("$Suite\n$SuiteId S\n");
  EXPECT_NE(none.find("<li class=\"error\"><b>Error</b> line 1: no "
                      "$DynamicPart in the file [no-dynamic-part]</li>"),
            std::string::npos);
  EXPECT_EQ(none.find("class=\"finding "), std::string::npos);
}

// A statement row with a finding's marker is written in place when the
// page's buffer has room for the whole row, and piece by piece when it has
// not: generated suites, whose random trees break the rules every few rows
// (rows with annotations, comments, continuation lines and links among
// them), give the same page with a buffer of every size.
TEST(HtmlFindings, RowsWithMarkersInPlaceArePieceByPiece) {
  for (bool links : {false, true}) {
    for (kestrafon_bench::Profile profile :
         {kestrafon_bench::Profile::deep, kestrafon_bench::Profile::shallow}) {
      kestrafon_bench::SuiteOptions options;
      options.profile = profile;
      options.size = 150 * 1000;
      options.links = links;
      std::string suite = kestrafon_bench::make_suite(options);
      std::string whole = kestrafon::page_in_memory(suite, "s.mp").page;
      ASSERT_NE(whole.find("</p></td></tr>\n"), std::string::npos);  // a marker in a row
      for (std::size_t buffer : {300, 1000, 4096}) {
        SCOPED_TRACE(std::to_string(buffer) + (links ? " links" : ""));
        EXPECT_EQ(kestrafon::page_in_memory(suite, "s.mp", kestrafon::kReadBlockSize, buffer).page,
                  whole);
      }
    }
  }
}

}  // namespace

// A finding whose element the page never reaches still has its marker, at
// the end of the page, so that its summary entry links to something.
TEST(HtmlFindings, MarkerOfNoElementReachedStandsAtTheEnd) {
  kestrafon::Finding finding;
  finding.rule = kestrafon::Rule::goto_undefined;
  finding.at.line = 7;
  finding.text = "no label 'L' in this test";
  kestrafon::PageFindings findings =
      kestrafon::order_findings({finding}, {kestrafon::FindingSpot{99, false}});
  std::string out;
  kestrafon::HtmlPage page = kestrafon::page_to_memory(out);
  kestrafon::begin_page(page, "T", nullptr, &findings);
  std::string suite = kestrafon_test::check_suite_text("case TC\n0 a // PASS");
  kestrafon::LineReader input = kestrafon::reader_from_memory(suite);
  EXPECT_EQ(kestrafon::convert_to_page(input, page), kestrafon::ScanResult::done);
  kestrafon::end_page(page);
  kestrafon::flush_page(page);
  EXPECT_NE(out.find("</section>\n<div class=\"findings\"><p class=\"finding error\" "
                     "id=\"finding-1\"><b>Error</b> line 7: no label "
                     "'L' in this test [goto-undefined]</p></div>\n"
                     "</main>"),
            std::string::npos)
      << out;
}

// The summary's entries stand in lists of 200, each list numbered on from
// the one before, every entry once.
TEST(HtmlFindings, SummaryListsGoOnInParts) {
  std::string rows;
  for (int i = 0; i < 450; ++i) rows += "\n0 +TS_X // PASS";
  std::string page = page_of(kestrafon_test::check_suite_text("case TC" + rows));
  std::size_t start = page.find("<nav class=\"findings\"");
  std::string summary = page.substr(start, page.find("</nav>", start) - start);
  std::string lists;
  std::size_t entries = 0;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("<ol", 0) == 0) lists += line + " ";
    entries += line.rfind("<li class=\"error\"><a href=\"#finding-", 0) == 0;
  }
  EXPECT_EQ(lists, "<ol> <ol start=\"201\"> <ol start=\"401\"> ");
  EXPECT_EQ(entries, 450u);
  EXPECT_NE(summary.find("<ol start=\"201\">\n<li class=\"error\"><a href=\"#finding-201\">"),
            std::string::npos);
}

namespace {

kestrafon::Finding finding_of(kestrafon::Rule rule, std::int64_t line, std::string text) {
  kestrafon::Finding finding;
  finding.rule = rule;
  finding.at.line = line;
  finding.text = std::move(text);
  return finding;
}

// Findings that take every path of the fast writers: texts short and long,
// plain and with markup at either end, none; notes; lines of every count of
// digits, past 32 bits and below 0.
std::vector<kestrafon::Finding> tricky_findings() {
  using kestrafon::Rule;
  const std::int64_t lines[] = {0,
                                7,
                                10,
                                99,
                                100,
                                12345,
                                4294967295,
                                4294967296,
                                -3,
                                std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min()};
  const std::string texts[] = {"",
                               "a",
                               "<",
                               "no label 'L1' in this test",
                               "\"&\" at the start and the end: <>",
                               std::string(300, 'x') + "&",
                               std::string(2000, '<')};
  std::vector<kestrafon::Finding> found;
  std::size_t i = 0;
  for (std::int64_t line : lines) {
    for (const std::string& text : texts) {
      Rule rule = i % 3 == 0 ? Rule::goto_undefined : Rule::verdict_not_leaf;
      kestrafon::Finding finding = finding_of(rule, line, text);
      if (i % 4 == 1) {
        finding.has_note = true;
        finding.note_at.line = lines[(i / 4) % 11];
        finding.note = "first defined here";
      }
      found.push_back(finding);
      ++i;
    }
  }
  return found;
}

std::string summary_and_markers(const kestrafon::PageFindings& findings, std::size_t capacity,
                                bool plain) {
  std::string out;
  kestrafon::Sink sink = kestrafon::sink_to_memory(out, capacity);
  if (plain) {
    kestrafon::put_findings_summary_plain(sink, findings);
  } else {
    kestrafon::put_findings_summary(sink, findings);
  }
  for (std::size_t at = 0; at < findings.found.size(); ++at) {
    if (plain) {
      kestrafon::put_finding_marker_plain(sink, findings, at);
    } else {
      kestrafon::put_finding_marker(sink, findings, at);
    }
  }
  kestrafon::flush_sink(sink);
  return out;
}

}  // namespace

// The summary and the markers, each entry stored in place with its numbers
// from a table, are the plain rule's bytes, in a buffer that holds many
// entries, one that must flush before most, and one too small for any
// (which the plain rule writes).
TEST(HtmlFindings, SummaryAndMarkersAreThePlainRulesBytes) {
  std::vector<kestrafon::Finding> found;
  for (int round = 0; round < 6; ++round) {
    for (const kestrafon::Finding& finding : tricky_findings()) found.push_back(finding);
  }
  std::vector<kestrafon::FindingSpot> spots(found.size());
  for (std::size_t i = 0; i < spots.size(); ++i) spots[i].element = i % 5 == 0 ? 0 : i;
  kestrafon::PageFindings findings = kestrafon::order_findings(found, spots);
  ASSERT_GT(findings.found.size(), 400u);  // lists of 200 in the summary
  for (std::size_t capacity : {std::size_t{64}, std::size_t{400}, std::size_t{1} << 16}) {
    std::string fast = summary_and_markers(findings, capacity, false);
    EXPECT_EQ(fast, summary_and_markers(findings, capacity, true)) << capacity;
    EXPECT_NE(fast.find("line -9223372036854775808: no label 'L1' in this test"),
              std::string::npos);
  }
}

// Each finding takes the spot of the kept line it points to, whatever the
// order of the findings: the walk along them is the plain search's.
TEST(HtmlFindings, SpotsAlongTheFindingsAreThePlainSearchs) {
  std::vector<kestrafon::LineSpot> lines;
  for (std::int64_t line = 3; line < 400; line += 1 + line % 4) {
    lines.push_back(
        {line, kestrafon::FindingSpot{static_cast<std::uint64_t>(line) * 2, line % 3 == 0}});
  }
  std::vector<kestrafon::Finding> found;
  for (std::int64_t line = 0; line < 410; line += 1 + line % 3) {
    found.push_back(finding_of(kestrafon::Rule::goto_undefined, line, ""));
    if (line % 7 == 0) found.push_back(finding_of(kestrafon::Rule::goto_undefined, line, ""));
    // Now and then one out of line order, as a test header's defaults.
    if (line % 50 == 7) found.push_back(finding_of(kestrafon::Rule::goto_undefined, line / 3, ""));
  }
  auto key = [](const std::vector<kestrafon::FindingSpot>& spots) {
    std::vector<std::pair<std::uint64_t, bool>> keys;
    for (const kestrafon::FindingSpot& spot : spots)
      keys.emplace_back(spot.element, spot.in_defaults);
    return keys;
  };
  for (bool empty : {false, true}) {
    std::vector<kestrafon::LineSpot> kept = empty ? std::vector<kestrafon::LineSpot>() : lines;
    EXPECT_EQ(key(kestrafon::spots_of_findings(kept, found)),
              key(kestrafon::spots_of_findings_plain(kept, found)));
  }
}
