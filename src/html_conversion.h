// The two passes of kestrafon-html over a suite: the first finds what the
// page needs before its first section (the title, from the lines before
// "$DynamicPart", then the names and ids of every test, local tree and
// label and the checker's findings, from the walk over the dynamic part
// with a FirstPass), the second is the walk again, instantiated here for
// the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html_findings.h"
#include "html_names.h"
#include "html_page.h"
#include "line_reader.h"
#include "scanner.h"

namespace kestrafon {

// What the first pass finds.
struct SuiteFacts {
  bool has_title = false;
  std::string title;  // the suite's bytes, not yet escaped
  SuiteNames names;
  PageFindings findings;
};

// Reads the suite up to its first "$DynamicPart" line (the walk takes
// nothing before it): the title is the text of the first "$SuiteId" line
// there, blanks at either end dropped. False on a failed read.
bool read_suite_facts(LineReader& input, SuiteFacts& facts);

// The walk over the whole suite with a FirstPass: the names the page links
// to and its index, in `names`, and kestrafon-check's findings with the
// elements they go with, in `findings` (kestrafon-check's default rules).
// False on a failed read.
// `for_split`: also the element of each test's heading, which split pages
// need to place the findings (8 bytes a test).
bool collect_names(LineReader& input, SuiteNames& names, PageFindings& findings,
                   bool for_split = false);
// The same without the findings, for tests of the names.
bool collect_names(LineReader& input, SuiteNames& names);

// The page's title as HTML: the suite's title, else `file_name` (the
// argument as given, which the caller may shorten).
std::string page_title(const SuiteFacts& facts, std::string_view file_name);

// convert_dynamic_part for the page, begun with begin_page and the facts'
// names and findings. The page is neither ended nor flushed.
ScanResult convert_to_page(LineReader& input, HtmlPage& page);

struct PageInMemory {
  bool ready = true;  // false when a buffer could not be allocated: nothing ran
  ScanResult result = ScanResult::done;
  bool has_tests = false;
  std::string page;
};

// Both passes over a suite held in memory, as the program makes them over a
// file: the tests and the benchmark use it.
PageInMemory page_in_memory(std::string_view suite, std::string_view file_name,
                            std::size_t block_size = kReadBlockSize,
                            std::size_t buffer_size = kPageBufferSize);

// The same for a split set (html_split.h): page p's bytes at p, the index
// page first.
struct SplitInMemory {
  bool ready = true;
  ScanResult result = ScanResult::done;
  bool has_tests = false;
  std::vector<std::string> pages;
};
SplitInMemory split_in_memory(std::string_view suite, std::string_view file_name,
                              std::size_t buffer_size = kPageBufferSize);

}  // namespace kestrafon
