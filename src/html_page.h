// The page output: the listing's rows as one self-contained HTML5 page.
//
// It takes the same output operations as the text listing, in the order the
// walk over the suite makes them, and writes the page as it goes. Each test
// is a <section> with its heading, its heading's continuation lines and a
// table of rows; a statement row gathers its continuation lines and its
// constraint and verdict annotations, also those that come after a header
// row, so a row stays open until the next statement row or the end of its
// section, and header rows that come in between wait behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html_names.h"
#include "output.h"
#include "sink.h"

namespace kestrafon {

constexpr std::size_t kPageBufferSize = 256 * 1024;

struct HtmlPage {
  Sink out;  // the page's bytes: a buffer in front of a file, a string or nothing

  // Where the page stands.
  bool heading_open = false;  // the heading's line has no line break yet: it may go on
  bool table_open = false;
  bool row_open = false;  // the latest statement row still takes lines
  // The open row's cell the page stands in: its behaviour cell until its
  // first constraint, then its constraint cell. A verdict waits, since
  // another constraint may follow it.
  bool in_constraint_cell = false;
  bool has_tests = false;
  std::size_t tests_begun = 0;  // headings so far
  PageIds ids;                  // of sections and rows, counted as the first pass counted them

  // What the first pass found (null: the page has no index and no links),
  // and what the texts of the current scope may link to.
  const SuiteNames* names = nullptr;
  LinkTargets links;

  // The open statement row's verdicts as the suite has them, one per line
  // (a verdict is part of one line, so it holds no LF), escaped when the
  // row closes; and the rows behind it, as HTML.
  int verdict_count = 0;
  std::string verdicts;
  // A row's one verdict, as most rows with a verdict have, kept here while
  // it is short, without the string.
  bool verdict_is_short = false;
  unsigned char short_verdict_size = 0;
  char short_verdict[30];
  std::string_view verdict_classes;  // those of its first verdict (static text)
  std::string waiting_rows;
};

HtmlPage page_to_fd(int fd, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_to_memory(std::string& out, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_discarding(std::size_t buffer_size = kPageBufferSize);

// False when the buffer could not be allocated: nothing may be written then.
inline bool page_ready(const HtmlPage& page) {
  return sink_ready(page.out);
}

// The document's start up to its <main>: `title` is HTML text, already
// escaped (see escaped(), escaped_name()). With `names` (which must outlive
// the page) the page begins with an index of the tests and links the
// behaviour texts to what they name.
void begin_page(HtmlPage& page, std::string_view title, const SuiteNames* names = nullptr);
// Closes what is open and ends the document; a page without any test says so.
// Does not flush.
void end_page(HtmlPage& page);
// Hands the buffered bytes to the sink; false once any write has failed.
bool flush_page(HtmlPage& page);

// The output operations of the walk over the suite, as for the listing.
void write_heading(HtmlPage& page, TestKind kind, std::string_view text);
// A begin tag that starts a test: a scope of names of its own.
void write_test_begin(HtmlPage& page);
void write_heading_continuation(HtmlPage& page, int level, std::string_view text);
void write_header_row(HtmlPage& page, std::string_view text);
void write_statement_row(HtmlPage& page, std::int64_t number, std::string_view label, int level,
                         std::string_view text);
void write_continuation_row(HtmlPage& page, int level, std::string_view text);
void write_constraint(HtmlPage& page, std::string_view text);
void write_verdict(HtmlPage& page, std::string_view text);
// The page names no test on the console.
inline void report_test_name(HtmlPage&, std::string_view) {}
inline bool output_failed(const HtmlPage& page) {
  return page.out.failed;
}

}  // namespace kestrafon
