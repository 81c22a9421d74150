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

#include "html_names.h"
#include "sink.h"

namespace kestrafon {

void put_index(Sink& out, const IndexList& index);

// The group path of the test at `at` of the index; empty when it has none.
inline std::string_view index_group(const IndexList& index, std::size_t at) {
  if (at >= index.groups.size() || index.groups[at] == 0) return {};
  return pooled_name(index.pool, index.groups[at] - 1);
}

}  // namespace kestrafon
