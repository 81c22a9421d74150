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
#include <map>
#include <string>
#include <string_view>

#include "output.h"
#include "sink.h"

namespace kestrafon {

constexpr std::size_t kPageBufferSize = 256 * 1024;

struct HtmlPage {
  Sink out;  // the page's bytes: a buffer in front of a file, a string or nothing

  // Where the page stands.
  bool in_section = false;
  bool heading_open = false;  // the heading's line has no line break yet: it may go on
  bool table_open = false;
  bool row_open = false;  // the latest statement row still takes lines
  // The open row's cell the page stands in: its behaviour cell until its
  // first constraint, then its constraint cell. A verdict waits, since
  // another constraint may follow it.
  bool in_constraint_cell = false;
  bool has_tests = false;
  std::string section_id;
  std::string row_id_prefix;     // section id, round, ".r": the row number follows
  std::int64_t last_number = 0;  // of the section's latest statement row
  int round = 1;                 // how often the numbering began again in the section
  int headers = 0;               // header rows of the section so far

  // The open statement row's verdicts, as HTML, and the rows behind it.
  int verdict_count = 0;
  std::string verdicts;
  std::string verdict_classes;  // those of its first verdict
  std::string waiting_rows;

  // How many tests have had each section id so far, to number repeated names.
  std::map<std::string, int> ids_given;
};

HtmlPage page_to_fd(int fd, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_to_memory(std::string& out, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_discarding(std::size_t buffer_size = kPageBufferSize);

// False when the buffer could not be allocated: nothing may be written then.
inline bool page_ready(const HtmlPage& page) {
  return sink_ready(page.out);
}

// The document's start up to its <main>: `title` is HTML text, already
// escaped (see escaped(), escaped_name()).
void begin_page(HtmlPage& page, std::string_view title);
// Closes what is open and ends the document; a page without any test says so.
// Does not flush.
void end_page(HtmlPage& page);
// Hands the buffered bytes to the sink; false once any write has failed.
bool flush_page(HtmlPage& page);

// The output operations of the walk over the suite, as for the listing.
void write_heading(HtmlPage& page, TestKind kind, std::string_view text);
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
