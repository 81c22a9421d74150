// The page output's operations, called as the walk over a suite calls them:
// where each piece of the listing lands on the page.
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html_conversion.h"
#include "html_page.h"
#include "html_text.h"
#include "line_reader.h"
#include "suite_generator.h"

namespace {

using kestrafon::HtmlPage;
using kestrafon::TestKind;

// The whole page for the operations `write`.
std::string page_of(const std::function<void(HtmlPage&)>& write,
                    std::size_t buffer_size = 1 << 16) {
  std::string bytes;
  HtmlPage page = kestrafon::page_to_memory(bytes, buffer_size);
  kestrafon::begin_page(page, "T");
  write(page);
  kestrafon::end_page(page);
  EXPECT_TRUE(kestrafon::flush_page(page));
  return bytes;
}

// What stands between <main> and </main>.
std::string main_of(const std::function<void(HtmlPage&)>& write) {
  std::string page = page_of(write);
  std::size_t start = page.find("<main>\n") + 7;
  return page.substr(start, page.find("</main>") - start);
}

const char kTable[] =
    "<table>\n<colgroup><col class=\"no\"><col class=\"label\"><col class=\"behaviour\">"
    "<col class=\"constraint\"><col class=\"verdict\"><col class=\"comments\"></colgroup>\n"
    "<thead><tr><th>No</th><th>Label</th><th>Behaviour</th><th>Constraint</th>"
    "<th>Verdict</th><th>Comments</th></tr></thead>\n<tbody>\n";
const char kTableEnd[] = "</tbody>\n</table>\n";

// The walk's calls for the worked example of the listing's format.
TEST(HtmlPage, SectionWithItsHeadingAndRows) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC_001\n");
    write_statement_row(p, 1, "L1", 0, " PCO1 ! CONNECTreq");
    write_constraint(p, "C_Conn");
    write_statement_row(p, 2, "", 1, " PCO1 ? CONNECTconf");
    write_verdict(p, "PASS");
  });
  EXPECT_EQ(main, std::string("<section class=\"test-case\" id=\"case-TC_001\">\n"
                              "<h2>Test Case: TC_001</h2>\n") +
                      kTable +
                      "<tr id=\"case-TC_001.r1\" data-level=\"0\" style=\"--level:0\">"
                      "<td class=\"no\">1</td><td class=\"label\">L1</td>"
                      "<td class=\"behaviour\"> PCO1 ! CONNECTreq</td>"
                      "<td class=\"constraint\">C_Conn</td><td class=\"verdict\"></td><td "
                      "class=\"comments\"></td></tr>\n"
                      "<tr id=\"case-TC_001.r2\" data-level=\"1\" style=\"--level:1\">"
                      "<td class=\"no\">2</td><td class=\"label\"></td>"
                      "<td class=\"behaviour\"> PCO1 ? CONNECTconf</td>"
                      "<td class=\"constraint\"></td><td class=\"verdict pass\">PASS</td><td "
                      "class=\"comments\"></td></tr>\n" +
                      kTableEnd + "</section>\n");
}

TEST(HtmlPage, DocumentIsCompleteAndSelfContained) {
  std::string page = page_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_step, "TS_1\n");
    write_statement_row(p, 1, "", 0, " A ! B");
  });
  EXPECT_EQ(
      page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_NE(page.find("<title>T</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>T</h1>"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  EXPECT_NE(page.find("var(--level"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing fetched from anywhere
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("no test case"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 24), "</main>\n</body>\n</html>\n");
}

TEST(HtmlPage, PageWithoutTestsSaysSo) {
  EXPECT_EQ(main_of([](HtmlPage&) {}),
            "<p class=\"no-tests\">This suite has no test case or test step.</p>\n");
}

// Continuation lines go into the behaviour cell of their statement; the
// annotations after them into the row's own cells.
TEST(HtmlPage, ContinuationLinesInTheBehaviourCell) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC_DATA_01(n: INTEGER)\n");
    write_statement_row(p, 2, "L_LOOP", 1, " U ! IDATreq");
    write_continuation_row(p, 1, "  (ISDU := 'CAFE'H,");
    write_continuation_row(p, 1, "");
    write_continuation_row(p, 1, "   seq := n)");
    write_constraint(p, "IDATreq_1");
  });
  EXPECT_NE(main.find("<tr id=\"case-TC_DATA_01.r2\" data-level=\"1\" style=\"--level:1\">"
                      "<td class=\"no\">2</td><td class=\"label\">L_LOOP</td>"
                      "<td class=\"behaviour\"> U ! IDATreq<div class=\"cntd\">  (ISDU := "
                      "'CAFE'H,</div><div class=\"cntd\"></div><div class=\"cntd\">   seq := "
                      "n)</div></td><td class=\"constraint\">IDATreq_1</td>"
                      "<td class=\"verdict\"></td><td class=\"comments\"></td></tr>\n"),
            std::string::npos)
      << main;
  EXPECT_NE(main.find("<h2>Test Case: TC_DATA_01(n: INTEGER)</h2>"), std::string::npos);
}

// A header row between a statement and its later lines: the lines still go
// to the statement's row, and the header row follows that row.
TEST(HtmlPage, LinesAfterAHeaderRowStayWithTheirStatement) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC\n");
    write_statement_row(p, 1, "", 0, " A");
    write_header_row(p, "LT_1\n");
    write_continuation_row(p, 0, " more");
    write_header_row(p, "LT_2\n");
    write_constraint(p, "C1");
    write_verdict(p, "(F)");
    write_statement_row(p, 2, "", 1, " B");
  });
  EXPECT_EQ(main,
            std::string("<section class=\"test-case\" id=\"case-TC\">\n"
                        "<h2>Test Case: TC</h2>\n") +
                kTable +
                "<tr id=\"case-TC.r1\" data-level=\"0\" style=\"--level:0\">"
                "<td class=\"no\">1</td><td class=\"label\"></td>"
                "<td class=\"behaviour\"> A<div class=\"cntd\"> more</div></td>"
                "<td class=\"constraint\">C1</td>"
                "<td class=\"verdict fail prelim\">(F)</td><td class=\"comments\"></td></tr>\n"
                "<tr class=\"header\" id=\"case-TC.h1\"><td colspan=\"6\">LT_1</td></tr>\n"
                "<tr class=\"header\" id=\"case-TC.h2\"><td colspan=\"6\">LT_2</td></tr>\n"
                "<tr id=\"case-TC.r2\" data-level=\"1\" style=\"--level:1\">"
                "<td class=\"no\">2</td><td class=\"label\"></td>"
                "<td class=\"behaviour\"> B</td>"
                "<td class=\"constraint\"></td><td class=\"verdict\"></td><td "
                "class=\"comments\"></td></tr>\n" +
                kTableEnd + "</section>\n");
}

TEST(HtmlPage, HeaderRowsWithoutAnOpenRowStandWhereTheyAre) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_step, "TS\n");
    write_header_row(p, "");
    write_header_row(p, "LT <x>\n");
  });
  EXPECT_EQ(main, std::string("<section class=\"test-step\" id=\"step-TS\">\n"
                              "<h2>Test Step: TS</h2>\n") +
                      kTable +
                      "<tr class=\"header\" id=\"step-TS.h1\"><td colspan=\"6\"></td></tr>\n"
                      "<tr class=\"header\" id=\"step-TS.h2\"><td colspan=\"6\">LT &lt;x&gt;</td>"
                      "</tr>\n" +
                      kTableEnd + "</section>\n");
}

// Several annotations on one row share their cell, one per line, in the
// order of their lines; the verdict cell takes the classes of the first.
TEST(HtmlPage, SecondAnnotationsJoinTheFirstInTheirCell) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC\n");
    write_statement_row(p, 1, "", 0, " A");
    write_verdict(p, "I");
    write_constraint(p, "C1");
    write_constraint(p, "C2 & C3");
    write_verdict(p, "PASS");
  });
  EXPECT_NE(
      main.find("<td class=\"constraint\">C1<br>C2 &amp; C3</td>"
                "<td class=\"verdict inconc\">I<br>PASS</td><td class=\"comments\"></td></tr>\n"),
      std::string::npos)
      << main;
}

// The walk never continues a statement after its constraint; a line that
// came all the same is kept, below its row, not dropped.
TEST(HtmlPage, ContinuationAfterAConstraintIsKeptBelowItsRow) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC\n");
    write_statement_row(p, 1, "", 0, " A");
    write_constraint(p, "C1");
    write_continuation_row(p, 0, " late");
    write_verdict(p, "P");
  });
  EXPECT_NE(main.find("<td class=\"constraint\">C1</td><td class=\"verdict pass\">P</td><td "
                      "class=\"comments\"></td></tr>\n"
                      "<tr class=\"stray\"><td colspan=\"6\" class=\"cntd\"> late</td></tr>\n"),
            std::string::npos)
      << main;
}

// What has no statement row in its section gets a row of its own where the
// listing has it: annotations before a test's first statement row, and
// continuation lines of a statement left open into the next test.
TEST(HtmlPage, LinesWithoutAStatementRowInTheirSectionAreStrayRows) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC_A\n");
    write_statement_row(p, 1, "", 2, " A");  // left open
    write_heading(p, TestKind::test_case, "TC_B\n");
    write_continuation_row(p, 2, " open from TC_A");
    write_constraint(p, "C0");
    write_verdict(p, "(PASS)");
    write_verdict(p, "maybe");
    write_statement_row(p, 1, "", 0, " B");
    write_verdict(p, "FAIL");
  });
  std::string tc_b = main.substr(main.find("<section class=\"test-case\" id=\"case-TC_B\">"));
  EXPECT_EQ(tc_b, std::string("<section class=\"test-case\" id=\"case-TC_B\">\n"
                              "<h2>Test Case: TC_B</h2>\n") +
                      kTable +
                      "<tr class=\"stray\" data-level=\"2\" style=\"--level:2\">"
                      "<td colspan=\"6\" class=\"cntd\"> open from TC_A</td></tr>\n"
                      "<tr class=\"stray\"><td colspan=\"6\" class=\"constraint\">C0</td></tr>\n"
                      "<tr class=\"stray\"><td colspan=\"6\" class=\"verdict pass prelim\">(PASS)"
                      "</td></tr>\n"
                      "<tr class=\"stray\"><td colspan=\"6\" class=\"verdict\">maybe</td></tr>\n"
                      "<tr id=\"case-TC_B.r1\" data-level=\"0\" style=\"--level:0\">"
                      "<td class=\"no\">1</td><td class=\"label\"></td>"
                      "<td class=\"behaviour\"> B</td>"
                      "<td class=\"constraint\"></td><td class=\"verdict fail\">FAIL</td><td "
                      "class=\"comments\"></td></tr>\n" +
                      kTableEnd + "</section>\n");
}

// Rows before the suite's first heading (a test begun without its id line)
// stand at the top, in a section without a heading.
TEST(HtmlPage, RowsBeforeTheFirstHeadingStandInAnUntitledSection) {
  std::string main = main_of([](HtmlPage& p) {
    write_verdict(p, "P");
    write_statement_row(p, 1, "", 0, " A");
    write_heading(p, TestKind::test_case, "TC\n");
  });
  EXPECT_EQ(main, std::string("<section class=\"untitled\" id=\"untitled\">\n") + kTable +
                      "<tr class=\"stray\"><td colspan=\"6\" class=\"verdict pass\">P</td></tr>\n"
                      "<tr id=\"untitled.r1\" data-level=\"0\" style=\"--level:0\">"
                      "<td class=\"no\">1</td><td class=\"label\"></td>"
                      "<td class=\"behaviour\"> A</td>"
                      "<td class=\"constraint\"></td><td class=\"verdict\"></td><td "
                      "class=\"comments\"></td></tr>\n" +
                      kTableEnd +
                      "</section>\n"
                      "<section class=\"test-case\" id=\"case-TC\">\n<h2>Test Case: TC</h2>\n"
                      "</section>\n");
}

TEST(HtmlPage, HeadingContinuationLines) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_step, "TS_Connect(lt: ISAP;\n");
    write_heading_continuation(p, 3, "                       ut: ISAP)\n");
    write_heading_continuation(p, 3, "\n");
    write_heading_continuation(p, 3, "last \r");  // the suite's last line, without LF
  });
  EXPECT_EQ(main,
            "<section class=\"test-step\" id=\"step-TS_Connect\">\n"
            "<h2>Test Step: TS_Connect(lt: ISAP;</h2>\n"
            "<p class=\"heading-cntd\" data-level=\"3\">                       ut: ISAP)</p>\n"
            "<p class=\"heading-cntd\" data-level=\"3\"></p>\n"
            "<p class=\"heading-cntd\" data-level=\"3\">last \xE2\x90\x8D</p>\n"
            "</section>\n");
}

// An empty id text leaves the heading's line open, and the listing writes
// the first continuation line on it: so does the page, inside the heading.
TEST(HtmlPage, EmptyIdTextTakesTheFirstContinuationIntoTheHeading) {
  EXPECT_EQ(main_of([](HtmlPage& p) {
              write_heading(p, TestKind::test_case, "");
              write_heading_continuation(p, 0, "TC_LATE\n");
              write_heading_continuation(p, 0, "more\n");
            }),
            "<section class=\"test-case\" id=\"case-\">\n"
            "<h2>Test Case: <span class=\"heading-cntd\">TC_LATE</span></h2>\n"
            "<p class=\"heading-cntd\" data-level=\"0\">more</p>\n"
            "</section>\n");
  // An empty line adds nothing to the heading's line.
  EXPECT_EQ(main_of([](HtmlPage& p) {
              write_heading(p, TestKind::test_case, "");
              write_heading_continuation(p, 0, "\n");
            }),
            "<section class=\"test-case\" id=\"case-\">\n<h2>Test Case: </h2>\n</section>\n");
  // Nothing after it: the heading still closes.
  EXPECT_EQ(main_of([](HtmlPage& p) { write_heading(p, TestKind::test_step, "TS"); }),
            "<section class=\"test-step\" id=\"step-TS\">\n<h2>Test Step: TS</h2>\n</section>\n");
  EXPECT_EQ(main_of([](HtmlPage& p) {
              write_heading(p, TestKind::test_step, "");
              write_statement_row(p, 1, "", 0, "");
            }),
            std::string("<section class=\"test-step\" id=\"step-\">\n<h2>Test Step: </h2>\n") +
                kTable +
                "<tr id=\"step-.r1\" data-level=\"0\" style=\"--level:0\">"
                "<td class=\"no\">1</td><td class=\"label\"></td><td class=\"behaviour\"></td>"
                "<td class=\"constraint\"></td><td class=\"verdict\"></td><td "
                "class=\"comments\"></td></tr>\n" +
                kTableEnd + "</section>\n");
}

// Section ids come from the test's name as the console gives it; a repeated
// name is numbered; a test case and a test step may share one.
TEST(HtmlPage, SectionIdsAreUniqueAndMadeOfSafeCharacters) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC_1 (x: INTEGER)\n");
    write_heading(p, TestKind::test_case, "TC_1\n");
    write_heading(p, TestKind::test_case, "TC_1(y)\n");
    write_heading(p, TestKind::test_step, "TC_1\n");
    write_heading(p, TestKind::test_step, "a.b/c \"d\"\n");
    write_heading(p, TestKind::test_step, "a.b/c \"d\"\n");
  });
  const char* ids[] = {"case-TC_1",
                       "case-TC_1.n2",
                       "case-TC_1.n3",
                       "step-TC_1",
                       "step-a.2Eb.2Fc.20.22d.22",
                       "step-a.2Eb.2Fc.20.22d.22.n2"};
  std::size_t at = 0;
  for (const char* id : ids) {
    at = main.find(std::string("id=\"") + id + "\">\n<h2>", at);
    EXPECT_NE(at, std::string::npos) << id << "\n" << main;
  }
  EXPECT_NE(main.find("<h2>Test Step: a.b/c &quot;d&quot;</h2>"), std::string::npos);
}

// A test begun again without its heading goes on in the section before,
// numbered from 1: its rows still get ids of their own.
TEST(HtmlPage, RowIdsStayUniqueWhenTheNumberingBeginsAgain) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC\n");
    write_statement_row(p, 1, "", 0, " A");
    write_statement_row(p, 2, "", 0, " B");
    write_statement_row(p, 1, "", 0, " C");
    write_statement_row(p, 1, "", 0, " D");
    write_statement_row(p, 10000, "LONG_LABEL_X", -1, " E");
  });
  for (const char* id : {"case-TC.r1\"", "case-TC.r2\"", "case-TC.p2.r1\"", "case-TC.p3.r1\"",
                         "case-TC.p3.r10000\""}) {
    EXPECT_NE(main.find(std::string("<tr id=\"") + id), std::string::npos) << id;
  }
  EXPECT_NE(main.find("data-level=\"-1\" style=\"--level:-1\"><td class=\"no\">10000</td>"
                      "<td class=\"label\">LONG_LABEL_X</td>"),
            std::string::npos);
}

TEST(HtmlPage, EveryTextOfARowIsEscaped) {
  std::string main = main_of([](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC<1>&\n");
    write_statement_row(p, 1, "L<&>", 0, " [x < 1] & \"y\"\x80\r");
    write_continuation_row(p, 0, "\x0c<b>");
    write_constraint(p, "C<1>");
    write_verdict(p, "\"P\"");
  });
  EXPECT_NE(main.find("<h2>Test Case: TC&lt;1&gt;&amp;</h2>"), std::string::npos);
  EXPECT_NE(main.find("<td class=\"label\">L&lt;&amp;&gt;</td><td class=\"behaviour\"> [x &lt; 1] "
                      "&amp; &quot;y&quot;\xE2\x82\xAC\xE2\x90\x8D<div class=\"cntd\">"
                      "\xE2\x90\x8C&lt;b&gt;</div></td><td class=\"constraint\">C&lt;1&gt;</td>"
                      "<td class=\"verdict\">&quot;P&quot;</td>"),
            std::string::npos)
      << main;
}

// Texts longer than the whole buffer, and rows that do not fit its free
// room (written piece by piece), come out the same as with a large buffer
// (formatted in place): levels of one, two and three digits.
TEST(HtmlPage, SmallBufferGivesTheSameBytes) {
  auto write = [](HtmlPage& p) {
    write_heading(p, TestKind::test_case, std::string(300, 'h') + "\n");
    for (int i = 1; i <= 40; ++i) {
      write_statement_row(p, i, "L", i * 3, std::string(static_cast<std::size_t>(i * 7), '<'));
      write_continuation_row(p, i % 4, std::string(500, 'c'));
      write_constraint(p, std::string(200, '&'));
      // Rows closed with a verdict, with and without a constraint.
      write_statement_row(p, 100 + i, "", i % 3, "v");
      if (i % 2 == 0) write_constraint(p, "C<" + std::to_string(i));
      write_verdict(p, i % 3 == 0 ? "(P)" : std::string(static_cast<std::size_t>(i), '"'));
      if (i % 5 == 0) write_verdict(p, "FAIL");
    }
  };
  std::string large = page_of(write, 1 << 20);
  for (std::size_t size : {64, 100, 777, 4096}) {
    EXPECT_EQ(page_of(write, size), large) << size;
  }
}

// A row's number is taken from a table below 1000 when the row is formatted
// in place, and made digit by digit piece by piece (a buffer too small for
// the row): the same number cell and row id at the table's edges and past
// it.
TEST(HtmlPage, RowNumbersInPlaceAndPieceByPieceAgree) {
  for (std::int64_t number : {0, 1, 9, 10, 99, 100, 101, 999, 1000, 1001, 123456789}) {
    auto write = [number](HtmlPage& p) {
      write_heading(p, TestKind::test_case, "TC\n");
      write_statement_row(p, number, "L", 5, "a");
      write_statement_row(p, number + 1, "", 12, "b");
    };
    std::string in_place = page_of(write, 1 << 20);
    std::string digits = std::to_string(number);
    EXPECT_NE(in_place.find(" data-level=\"5\" style=\"--level:5\"><td class=\"no\">" + digits +
                            "</td><td class=\"label\">L</td>"),
              std::string::npos)
        << number;
    EXPECT_EQ(page_of(write, 64), in_place) << number;
  }
}

// Empty comments bring no text but a line break each: a row of more of
// them than the buffer holds is not formatted in place past its end.
TEST(HtmlPage, RowOfManyEmptyCommentsStaysInItsRoom) {
  constexpr int kComments = 40000;  // 160,000 bytes of "<br>"
  auto write = [](HtmlPage& p) {
    write_heading(p, TestKind::test_case, "TC\n");
    write_statement_row(p, 1, "", 0, "a");
    write_verdict(p, "PASS");
    for (int i = 0; i < kComments; ++i) write_comment(p, kestrafon::SourcePlace{}, "");
  };
  std::string cell = "<td class=\"comments\">";
  for (int i = 1; i < kComments; ++i) cell += "<br>";
  cell += "</td></tr>\n";
  for (std::size_t size : {std::size_t{1} << 16, std::size_t{1} << 20}) {
    EXPECT_NE(page_of(write, size).find(cell), std::string::npos) << size;
  }
}

// The page of `suite` through both passes, as the program writes it, with
// its statement rows handed as they come (`streams`) or gathered whole.
std::string page_with_rows(const std::string& suite, bool streams, std::size_t buffer_size) {
  kestrafon::SuiteFacts facts;
  kestrafon::LineReader title = kestrafon::reader_from_memory(suite);
  kestrafon::LineReader names = kestrafon::reader_from_memory(suite);
  kestrafon::LineReader second = kestrafon::reader_from_memory(suite);
  std::string bytes;
  HtmlPage page = kestrafon::page_to_memory(bytes, buffer_size);
  page.streams_rows = streams;
  kestrafon::read_suite_facts(title, facts);
  kestrafon::collect_names(names, facts.names, facts.findings);
  kestrafon::begin_page(page, kestrafon::page_title(facts, "s.mp"), &facts.names, &facts.findings);
  EXPECT_EQ(kestrafon::convert_to_page(second, page), kestrafon::ScanResult::done);
  kestrafon::end_page(page);
  EXPECT_TRUE(kestrafon::flush_page(page));
  return bytes;
}

// Statement rows handed as the walk brings their pieces give the bytes of
// rows gathered whole (the plain rule), with a buffer they fit in and with
// buffers they do not: generated suites (links, findings' markers,
// continuation lines, header rows behind open rows, default tables), and
// a default table whose rows come before the "$DefaultId" that names it,
// which are gathered, so that they take the name's ids.
TEST(HtmlPage, RowsAsTheyComeAreTheGatheredRows) {
  std::vector<std::string> suites;
  for (bool links : {false, true}) {
    for (kestrafon_bench::Profile profile :
         {kestrafon_bench::Profile::deep, kestrafon_bench::Profile::shallow}) {
      kestrafon_bench::SuiteOptions options;
      options.profile = profile;
      options.size = 150 * 1000;
      options.links = links;
      options.crlf = links;
      suites.push_back(kestrafon_bench::make_suite(options));
    }
  }
  const std::string late_name =
      "$Suite\n$SuiteId S\n$DynamicPart\n$Begin_Default\n$BehaviourDescription\n"
      "$BehaviourLine\n$LabelId L1\n$Line [0] ? OTHERWISE\n  more\n$Cref C\n$VerdictId FAIL\n"
      "$End_BehaviourLine\n$DefaultId D_Late\n$BehaviourLine\n$LabelId\n$Line [1] -> L1\n"
      "$End_BehaviourLine\n$End_BehaviourDescription\n$End_Default\n$End_DynamicPart\n";
  suites.push_back(late_name);
  for (const std::string& suite : suites) {
    std::string gathered = page_with_rows(suite, false, 1 << 18);
    EXPECT_EQ(page_with_rows(suite, true, 1 << 18), gathered);
    for (std::size_t size : {300, 1000}) {
      EXPECT_EQ(page_with_rows(suite, true, size), gathered) << size;
    }
  }
  std::string late = page_with_rows(late_name, true, 1 << 18);
  // A "$DefaultId" after the first row names nothing: the rows keep the
  // ids their section was written with.
  EXPECT_NE(late.find("<tr id=\"default.r1\""), std::string::npos) << late;
}

TEST(HtmlPage, FailedWriteIsReported) {
  HtmlPage page = kestrafon::page_to_fd(-1, 64);
  kestrafon::begin_page(page, "T");
  write_heading(page, TestKind::test_case, "TC\n");
  EXPECT_TRUE(output_failed(page));  // the style sheet alone fills the buffer
  EXPECT_FALSE(kestrafon::flush_page(page));
}

// A test's header through the whole program's passes: what each tag gives,
// its place in the header, and what is left out.
TEST(HtmlPage, TestHeaderShowsWhatTheSuiteGives) {
  struct Case {
    const char* lines;  // after "$TestCaseId T\n" (or "$TestStepId S\n")
    bool step;
    const char* header;  // the <dl>'s rows, or "" for no header
  };
  const Case cases[] = {
      {"$TestGroupRef G/\n$TestPurpose  first\n  second\n", false,
       "<dt>Purpose</dt><dd class=\"purpose\">first<br>second</dd>\n"
       "<dt>Group</dt><dd class=\"group\">G/</dd>\n"},
      // The line that ends the heading's block is taken whole, without the lines after it.
      {"$TestPurpose only\n  passed over\n", false,
       "<dt>Purpose</dt><dd class=\"purpose\">only</dd>\n"},
      // $Objective is a test step's purpose, not a test case's.
      {"$TestGroupRef\n$Objective not mine\n", false, ""},
      {"$TestStepGroupRef S/\n$Objective  mine \n", true,
       "<dt>Purpose</dt><dd class=\"purpose\">mine</dd>\n<dt>Group</dt><dd "
       "class=\"group\">S/</dd>\n"},
      {"$DefaultsRef D_A\n$DefaultsRef D_B(1, 2), D_A\n", false,
       "<dt>Defaults</dt><dd class=\"defaults\">D_A, D_B(1, 2), D_A</dd>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string suite =
        std::string("$DynamicPart\n") +
        (c.step ? "$Begin_TestStep\n$TestStepId S\n" : "$Begin_TestCase\n$TestCaseId T\n") +
        c.lines + "$BehaviourLine\n$Line [0] A\n$End_BehaviourLine\n";
    kestrafon::PageInMemory page = kestrafon::page_in_memory(suite, "t.mp");
    std::size_t at = page.page.find("<dl class=\"test-header\">\n");
    std::string header;
    if (at != std::string::npos) {
      at += 25;
      header = page.page.substr(at, page.page.find("</dl>", at) - at);
    }
    // The findings on the defaults (none defined here) are HtmlFindings' matter.
    static const std::regex kMarker("<p class=\"finding [^>]*>.*?</p>");
    EXPECT_EQ(std::regex_replace(header, kMarker, ""), c.header);
  }
}

// A $Comment after the statement closed goes to the row's Comments cell,
// one before it is a continuation line, and the next row's cell is empty.
TEST(HtmlPage, CommentsAfterTheStatementFillTheCommentsCell) {
  std::string page = kestrafon::page_in_memory(
                         "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n"
                         "$BehaviourDescription\n$BehaviourLine\n$Line [0] A\n$Comment early\n"
                         "$Cref\n$VerdictId\n$Comment one <1>\n$Comment two\n"
                         "$End_BehaviourLine\n$BehaviourLine\n$Line [0] B\n"
                         "$End_BehaviourLine\n",
                         "t.mp")
                         .page;
  EXPECT_NE(page.find("<td class=\"behaviour\"> A<div class=\"cntd\">$Comment early</div></td>"
                      "<td class=\"constraint\"></td><td class=\"verdict\"></td>"
                      "<td class=\"comments\">one &lt;1&gt;<br>two</td></tr>\n"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"behaviour\"> B</td><td class=\"constraint\"></td>"
                      "<td class=\"verdict\"></td><td class=\"comments\"></td></tr>\n"),
            std::string::npos);
}

}  // namespace

// The index's outline: each tree and group as "NAME(COUNT)[ ... ]", each
// entry as its link's id.
std::string index_outline(const std::string& page) {
  std::size_t begin = page.find("<nav class=\"index\"");
  std::string nav = page.substr(begin, page.find("</nav>") - begin);
  std::string outline;
  std::regex token(
      "<summary>(?:<span class=\"group-name\">)?([^<]*)(?:</span>)? <span "
      "class=\"count\">\\(([0-9]+)\\)</span></summary>|<a href=\"#([^\"]*)\"|</details>");
  for (std::sregex_iterator it(nav.begin(), nav.end(), token), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      outline += m[1].str() + "(" + m[2].str() + ")[ ";
    } else if (m[3].matched) {
      outline += m[3].str() + " ";
    } else {
      outline += "] ";
    }
  }
  return outline;
}

// The index by group paths: nested as the paths' parts, test cases, test
// steps and defaults apart, suite order within each group (subgroups where
// their first test stands), counts with the subgroups'. A group the test
// header does not show (not the line that ends the heading block) groups
// nothing, and a suite without groups keeps the flat list.
TEST(HtmlPage, IndexIsGroupedByTheTestsGroups) {
  struct Case {
    std::vector<const char*> tests;  // each from its "$Begin_..." line
    const char* outline;
  };
  const Case cases[] = {
      {{"$Begin_TestCase\n$TestCaseId T1\n$TestGroupRef G1/A/\n",
        "$Begin_TestCase\n$TestCaseId T2\n$TestGroupRef\n",
        "$Begin_TestCase\n$TestCaseId T3\n$TestGroupRef  G1/ \n",
        "$Begin_TestStep\n$TestStepId S1\n$TestStepGroupRef G1/\n",
        "$Begin_TestCase\n$TestCaseId T4\n$TestGroupRef G1/A/\n",
        "$Begin_TestStep\n$TestStepId S2\n$TestStepGroupRef\n", "$Begin_Default\n$DefaultId D1\n",
        "$Begin_TestCase\n$TestCaseId T5\n$TestGroupRef G1/A\n"},
       "Test Cases(5)[ G1/(4)[ A/(2)[ case-T1 case-T4 ] case-T3 A(1)[ case-T5 ] ] case-T2 ] "
       "Test Steps(2)[ G1/(1)[ step-S1 ] step-S2 ] Defaults(1)[ default-D1 ] "},
      {{"$Begin_TestCase\n$TestCaseId T1\n$TestGroupRef\n",
        "$Begin_TestCase\n$TestCaseId T2\n$TestPurpose p\n$TestGroupRef G/\n"},
       "case-T1 case-T2 "},
      {{"$Begin_TestCase\n$TestCaseId T1\n$TestGroupRef a<b>&/\n"},
       "Test Cases(1)[ a&lt;b&gt;&amp;/(1)[ case-T1 ] ] "},
  };
  for (const Case& c : cases) {
    std::string suite = "$DynamicPart\n";
    for (const char* test : c.tests) {
      suite += std::string(test) + "$BehaviourLine\n$Line [0] A\n$End_BehaviourLine\n";
      suite += test[7] == 'D'    ? "$End_Default\n"
               : test[11] == 'S' ? "$End_TestStep\n"
                                 : "$End_TestCase\n";
    }
    SCOPED_TRACE(suite);
    kestrafon::PageInMemory page = kestrafon::page_in_memory(suite, "t.mp");
    EXPECT_EQ(index_outline(page.page), c.outline);
  }
}
