/*
 * Works out once, from what the first pass gathered, which page of a split set each test and
 * finding goes on, then answers which page a scope, a default's name or a link leads to.
 * plan_split places the tests first, since placing the findings and noting each name's targets
 * both read those pages. The lookups need the same SuiteNames the plan was made from, as the plan
 * holds only positions and name numbers into it. What has no place falls to page 0 or, for links,
 * to the caller's page.
 */
#include "html_split.h"

#include <algorithm>

#include "html_index.h"
#include "html_name_table.h"
#include "html_text.h"

namespace kestrafon {

namespace {

// The page of each finding: that of the test its element falls in (the
// latest heading at or before it); the index page for the findings of no
// element and those before the first heading.
std::vector<std::uint32_t> finding_pages(const SplitPlan& plan, const SuiteNames& names,
                                         const PageFindings& findings) {
  const std::vector<std::uint64_t>& starts = names.entry_elements;
  std::vector<std::uint32_t> pages(findings.found.size(), 0);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::uint64_t element = findings.spots[i].element;
    if (element == 0) continue;
    // The search needs `starts` ascending, in the index's order. With starts 3, 10 and 20, element
    // 10 gives position 2 and so test 1; element 2 gives position 0, before every heading.
    auto after = std::upper_bound(starts.begin(), starts.end(), element);
    if (after == starts.begin()) continue;
    pages[i] = page_of_entry(plan, static_cast<std::size_t>(after - starts.begin()) - 1);
  }
  return pages;
}

// The findings grouped by page, each page's in page order (a counting sort).
void order_by_page(SplitPlan& plan, const std::vector<std::uint32_t>& pages) {
  plan.finding_starts.assign(plan.pages + 1, 0);
  // Counted one place up, so that the sums below turn counts into starts: pages 2, 0, 2 of three
  // give 0, 1, 0, 2, then 0, 1, 1, 3, and the findings come out as 1, 0, 2.
  for (std::uint32_t page : pages) ++plan.finding_starts[page + 1];
  for (std::uint32_t p = 0; p < plan.pages; ++p)
    plan.finding_starts[p + 1] += plan.finding_starts[p];
  plan.findings_by_page.resize(pages.size());
  // A copy to advance, since `finding_starts` must keep the bounds.
  std::vector<std::size_t> next(plan.finding_starts.begin(), plan.finding_starts.end() - 1);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    plan.findings_by_page[next[pages[i]]++] = static_cast<std::uint32_t>(i);
  }
}

// The first test step and the first default table of each name.
void note_targets(SplitPlan& plan, const IndexList& index) {
  for (std::size_t at = 0; at < index.size(); ++at) {
    const IndexedTest& entry = index.entries[at];
    if (index_kind(index, at) != TestKind::test_step || index_name(index, at).empty()) continue;
    if (!index_is_default(index, at)) {
      // emplace leaves a name already noted as it is, so the first in index order wins.
      plan.step_pages.emplace(entry.name, plan.entry_pages[at]);
    } else if ((entry.count_and_kind & kIndexNamed) != 0) {
      plan.default_pages.emplace(entry.name, plan.entry_pages[at]);
    }
  }
}

bool find_name_number(const SuiteNames& names, std::string_view name, std::uint32_t& number) {
  return !name.empty() && find_pooled(names.tests.pool, name, name_hash(name), number);
}

}  // namespace

SplitPlan plan_split(const SuiteNames& names, const PageFindings& findings) {
  SplitPlan plan;
  IndexPages pages = index_pages(names.tests);
  plan.entry_pages = std::move(pages.of_entries);
  plan.first_entries = std::move(pages.first_entries);
  // Set before order_by_page, which sizes its counts by it.
  plan.pages = static_cast<std::uint32_t>(plan.first_entries.size()) + 1;
  order_by_page(plan, finding_pages(plan, names, findings));
  note_targets(plan, names.tests);
  return plan;
}

std::uint32_t page_of_scope(const SplitPlan& plan, const SuiteNames& names, std::size_t scope) {
  if (scope == 0 || scope > names.scope_tests.size()) return 0;
  // Scopes and tests both count from 1 here: scope 3 reads element 2, and a 5 there means the test
  // at 4.
  std::uint32_t test = names.scope_tests[scope - 1];
  return test == 0 ? 0 : page_of_entry(plan, test - 1);
}

std::uint32_t page_of_default(const SplitPlan& plan, const SuiteNames& names,
                              std::string_view name) {
  std::uint32_t number = 0;
  if (!find_name_number(names, name, number)) return 0;
  auto table = plan.default_pages.find(number);
  if (table != plan.default_pages.end()) return table->second;
  auto step = plan.step_pages.find(number);
  return step == plan.step_pages.end() ? 0 : step->second;
}

std::uint32_t page_of_link(const SplitPlan& plan, const SuiteNames& names, std::string_view name,
                           const std::string* id, std::uint32_t local) {
  std::uint32_t number = 0;
  if (!find_name_number(names, name, number) || number >= names.tests.uses.size()) return local;
  std::uint32_t made = names.tests.uses[number].step_id;
  // Compares addresses, not text: `id` must point into `made_ids`, and a copy of the same id
  // counts as local.
  if (made == 0 || &names.made_ids[made - 1] != id) return local;
  auto step = plan.step_pages.find(number);
  return step == plan.step_pages.end() ? local : step->second;
}

std::string page_label(const SplitPlan& plan, const SuiteNames& names, std::uint32_t page) {
  if (page == 0 || page > plan.first_entries.size()) return "Index";
  const IndexList& index = names.tests;
  std::size_t at = plan.first_entries[page - 1];
  // Defaults are asked for first, as they can be of kind test_step too.
  std::string label = index_is_default(index, at)                    ? "Defaults"
                      : index_kind(index, at) == TestKind::test_case ? "Test Cases"
                                                                     : "Test Steps";
  std::string_view group = index_group(index, at);
  if (group.empty()) return label + " without a group";
  label += ": ";
  append_escaped(label, group);
  return label;
}

}  // namespace kestrafon
