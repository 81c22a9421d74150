// Which page of a split set each part of the suite goes on: the index page
// (page 0) and one page for each group of the index (html_index.h's
// index_pages). Everything the pages link to is known from the first pass:
// each test's page from its group, each row's from its scope's test, each
// finding's from its element, so that every link to another page can name
// that page's file (html_page_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html_findings.h"
#include "html_names.h"

namespace kestrafon {

struct SplitPlan {
  std::uint32_t pages = 1;                   // the index page and the group pages
  std::vector<std::uint32_t> entry_pages;    // the page of the test at i of the index
  std::vector<std::uint32_t> first_entries;  // of page p at p - 1, its first test
  // The findings by page, in page order within one: those of page p are
  // [finding_starts[p], finding_starts[p + 1]) of `findings_by_page`.
  std::vector<std::uint32_t> findings_by_page;
  std::vector<std::size_t> finding_starts;
  // Of a name (its number in the pool), the page of the first test step of
  // it, and of the first default table of it.
  std::unordered_map<std::uint32_t, std::uint32_t> step_pages;
  std::unordered_map<std::uint32_t, std::uint32_t> default_pages;
};

SplitPlan plan_split(const SuiteNames& names, const PageFindings& findings);

// The page of the test at `at` of the index.
inline std::uint32_t page_of_entry(const SplitPlan& plan, std::size_t at) {
  return at < plan.entry_pages.size() ? plan.entry_pages[at] : 0;
}

// The page of the rows of scope `scope` (that of its test; the section
// "untitled" is on the index page).
std::uint32_t page_of_scope(const SplitPlan& plan, const SuiteNames& names, std::size_t scope);

// The page a default's name links to, as default_target_id finds its
// target: the first default table of the name, else its first test step.
std::uint32_t page_of_default(const SplitPlan& plan, const SuiteNames& names,
                              std::string_view name);

// The page of the section `id` links to when `id` is the section id of the
// first test step of `name` (an attach's target); `local` otherwise (a
// local tree or label of the scope: on the page being written).
std::uint32_t page_of_link(const SplitPlan& plan, const SuiteNames& names, std::string_view name,
                           const std::string* id, std::uint32_t local);

// What the page is, as its title and the index show it, HTML text: its
// kind ("Test Cases", "Test Steps", "Defaults") and its group path, or
// "without a group".
std::string page_label(const SplitPlan& plan, const SuiteNames& names, std::uint32_t page);

}  // namespace kestrafon
