// The page output: the listing's rows as one self-contained HTML5 page.
//
// The walk's pieces are gathered into whole sections and rows by the row
// model (row_model.h); the page is its renderer and writes each as it comes.
// Each test is a <section> with its heading, its heading's continuation
// lines and a table of rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html_findings.h"
#include "html_names.h"
#include "output.h"
#include "row_model.h"
#include "sink.h"

namespace kestrafon {

constexpr std::size_t kPageBufferSize = 256 * 1024;

// The targets of the default names the latest test headers linked, most
// suites naming a few defaults in every test: each name is looked up once
// while it stays among them, not hashed and found again per test.
struct DefaultTargets {
  static constexpr std::size_t kKept = 8;
  std::string names[kKept];
  const std::string* ids[kKept] = {};  // null: the name links nowhere
  std::size_t used = 0;                // of the entries, the first `used` are kept
  std::size_t next = 0;                // the entry a new name replaces
};
constexpr std::uint64_t kNoFindingLeft = ~std::uint64_t{0};

struct SplitPlan;

// Where the pages of a split set go (html_split.h): each test's section on
// its group's page, the renderer's sink pointed from page to page as the
// tests come, each page begun when it is first written to.
struct SplitOutput {
  const SplitPlan* plan = nullptr;
  std::string title;                 // the suite's, HTML text
  std::uint32_t current = 0;         // the page the sink writes
  std::vector<unsigned char> begun;  // of page p: its start is written
  bool index_main = false;           // the index page's <main> is open
  // Points `out` at page `page`, its buffer flushed already; false on a
  // failure, errno saying why. `context` is the caller's.
  bool (*point_to)(void* context, Sink& out, std::uint32_t page) = nullptr;
  void* context = nullptr;
};

// The renderer of the page over the row model: it writes each section and
// row as the model hands it.
struct PageRenderer {
  Sink out;  // the page's bytes: a buffer in front of a file, a string or nothing
  bool has_tests = false;
  std::size_t tests_begun = 0;  // headings so far
  PageIds ids;                  // of sections and rows, counted as the first pass counted them

  // What the first pass found (null: the page has no index and no links),
  // and what the texts of the current scope may link to.
  const SuiteNames* names = nullptr;
  LinkTargets links;
  DefaultTargets defaults;

  // The checker's findings (null: none shown), counted through as the
  // elements they go with come: the first not shown yet, and its element
  // (kNoFindingLeft when none is left), compared once an element.
  const PageFindings* findings = nullptr;
  std::size_t next_finding = 0;
  std::uint64_t next_finding_element = kNoFindingLeft;
  std::uint64_t elements = 0;  // begun so far, as the first pass counted them

  SplitOutput* split = nullptr;  // null: one page
};

// The walk's output for the page: the row model over the page's renderer.
using HtmlPage = RowModel<PageRenderer>;

HtmlPage page_to_fd(int fd, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_to_memory(std::string& out, std::size_t buffer_size = kPageBufferSize);
HtmlPage page_discarding(std::size_t buffer_size = kPageBufferSize);

// False when the buffer could not be allocated: nothing may be written then.
inline bool page_ready(const HtmlPage& page) {
  return sink_ready(page.renderer.out);
}

// The document's start up to its <main>: `title` is HTML text, already
// escaped (see escaped(), escaped_name()). With `names` (which must outlive
// the page) the page begins with an index of the tests and links the
// behaviour texts to what they name; with `findings` (the same) a summary
// of the findings comes before the index, and each finding's marker at
// its element.
void begin_page(HtmlPage& model, std::string_view title, const SuiteNames* names = nullptr,
                const PageFindings* findings = nullptr);
// begin_page for a split set: `split` (which must outlive the page, its
// plan made from `names` and `findings`) says where the pages go; this
// writes the index page: the title, the findings' counts with a link to
// each page's findings and those of no test, and the index, each entry
// linked to its section on its page. Each group page is begun when its
// first test comes.
void begin_split_pages(HtmlPage& model, SplitOutput& split, std::string_view title,
                       const SuiteNames& names, const PageFindings& findings);
// end_page for a split set: ends every page. Does not flush.
void end_split_pages(HtmlPage& model);

// Closes what is open and ends the document; a page without any test says so.
// Does not flush.
void end_page(HtmlPage& model);
// Hands the buffered bytes to the sink; false once any write has failed.
bool flush_page(HtmlPage& model);

inline bool page_has_tests(const HtmlPage& page) {
  return page.renderer.has_tests;
}

// The renderer's operations (row_model.h).
void render_untitled_section(PageRenderer& page);
void render_heading(PageRenderer& page, const Heading& heading);
void render_heading_line(PageRenderer& page, int level, std::string_view text);
void render_default_begin(PageRenderer& page);
void render_default_name(PageRenderer& page, std::string_view name);
void render_test_header(PageRenderer& page, const Heading& heading);
void render_table(PageRenderer& page);
void render_row(PageRenderer& page, const Row& row);
void render_statement_start(PageRenderer& page, std::int64_t number, std::string_view label,
                            int level, std::string_view text);
void render_statement_continuation(PageRenderer& page, std::string_view text);
void render_statement_end(PageRenderer& page, const Row& row);
void render_scope(PageRenderer& page);
void render_section_end(PageRenderer& page, bool had_table);
inline bool render_failed(const PageRenderer& page) {
  return page.out.failed;
}

}  // namespace kestrafon
