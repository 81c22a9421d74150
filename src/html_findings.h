// The checker's findings as the page shows them: each at the element of the
// page that the suite's line it points to falls in, and all of them in a
// summary at the top of the page that links to each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules.h"
#include "sink.h"

namespace kestrafon {

// Where a finding goes on the page: the element, counted in the order of
// the walk as both passes count them (1 for the first: each heading of a
// test or default table, each header row, each statement row), and whether
// it goes with the test header's defaults instead of the heading. Element 0
// is none: such a finding (no-dynamic-part) is only in the summary.
struct FindingSpot {
  std::uint64_t element = 0;
  bool in_defaults = false;
};

// The findings of a suite in page order: by element (none first), then as
// kestrafon-check orders them (line, column, rule). The marker of found[i]
// has the id "finding-" and i + 1.
struct PageFindings {
  std::vector<Finding> found;
  std::vector<FindingSpot> spots;  // of found[i] at i
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

// Puts `found` in page order by their spots (`spots[i]` of `found[i]`) and
// counts errors and warnings.
PageFindings order_findings(std::vector<Finding> found, std::vector<FindingSpot> spots);

// The summary after the page's title: the counts, then each finding with
// its severity, line, text and rule, linked to its marker when it has one;
// or one line saying that there is none.
void put_findings_summary(Sink& out, const PageFindings& findings);

// The summary of some of the findings, those at `at[0]` .. `at[count - 1]`
// (one page's of a split set, in page order): their counts, then each as
// put_findings_summary shows it; "none" when there is none.
void put_findings_summary_of(Sink& out, const PageFindings& findings, const std::uint32_t* at,
                             std::size_t count);
// The parts of a summary the index page of a split set puts together: the
// heading with the counts of all the findings (or the line saying there is
// none, and nothing more to come), which opens the summary's <nav> that the
// caller closes; and the list of some of them.
void put_findings_heading(Sink& out, const PageFindings& findings);
void put_findings_list_of(Sink& out, const PageFindings& findings, const std::uint32_t* at,
                          std::size_t count);

// The marker of the finding at `at`: its severity as a word (not by colour
// alone), its line, its text and its rule, with the id the summary links to.
void put_finding_marker(Sink& out, const PageFindings& findings, std::size_t at);

// The plain rules of the two above: every piece through put_bytes. Those
// write an entry or a marker with one room check, its pieces stored in
// place and its numbers from a table, and must write the same bytes.
void put_findings_summary_plain(Sink& out, const PageFindings& findings);
void put_finding_marker_plain(Sink& out, const PageFindings& findings, std::size_t at);

}  // namespace kestrafon
