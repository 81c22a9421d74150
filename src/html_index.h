// The page's index of the tests, before their sections.
//
// Without any test group it is one list of every test, test step and
// default table in suite order. Once a test names its group (the
// "$TestGroupRef", "$TestStepGroupRef" or "$DefaultGroupRef" that ends its
// heading block, as its test header shows it), the index holds the test
// cases, the test steps and the default tables apart, each as a tree of
// their group paths: a path's parts (each up to and with its "/") are
// nested lists, collapsible and open (<details open>, so that a printed
// page shows everything), each with the count of the tests in it and its
// subgroups, and each list holds its tests and subgroups in suite order.
#pragma once

#include <cstdint>
#include <vector>

#include "html_names.h"
#include "sink.h"

namespace kestrafon {

// With `pages` (the page of each test, as index_pages gives them) each
// entry links to its section on its page of a split set: "group-N.html#id".
void put_index(Sink& out, const IndexList& index,
               const std::vector<std::uint32_t>* pages = nullptr);

// The pages of a split set, one for each group that holds tests of its own
// (tests without a group: one for each kind), numbered from 1 in the order
// the index lists the groups: test cases, test steps, then defaults, each
// tree depth first. A suite without groups gets one page for each kind.
struct IndexPages {
  std::vector<std::uint32_t> of_entries;     // the page of the test at i
  std::vector<std::uint32_t> first_entries;  // of page p at p - 1, its first test
};
IndexPages index_pages(const IndexList& index);

// The group path of the test at `at` of the index; empty when it has none.
inline std::string_view index_group(const IndexList& index, std::size_t at) {
  if (at >= index.groups.size() || index.groups[at] == 0) return {};
  return pooled_name(index.pool, index.groups[at] - 1);
}

}  // namespace kestrafon
