// The listing output: the listing file and the console's test names, each
// through a sink of its own. It provides the operations of output.h, and a
// failed console write never counts as a failure of the output.
#pragma once

#include <cstdint>
#include <string_view>

#include "blank_runs.h"
#include "listing.h"
#include "output.h"
#include "sink.h"

namespace kestrafon {

// For a run: the listing's sink on the temporary's descriptor
// (sink_to_fd(fd, kListingBufferSize)) and console_to_fd(1).
struct ListingOutput {
  Sink listing;
  Sink console;
};

// False when a buffer could not be allocated: nothing may be written then.
inline bool listing_output_ready(const ListingOutput& out) {
  return sink_ready(out.listing) && sink_ready(out.console);
}

inline void write_heading(ListingOutput& out, TestKind kind, std::string_view text) {
  write_heading_of_line(out.listing, kind, text);
}
inline void write_heading_continuation(ListingOutput& out, int level, std::string_view text) {
  write_heading_continuation(out.listing, level, text);
}
inline void write_heading_continuation(ListingOutput& out, int level, const BlankRuns& blanks,
                                       std::string_view text) {
  write_heading_continuation(out.listing, level, blanks, text);
}
inline void write_header_row(ListingOutput& out, std::string_view text) {
  write_header_row(out.listing, text);
}
inline void write_statement_row(ListingOutput& out, std::int64_t number, std::string_view label,
                                int level, std::string_view text) {
  write_statement_row_of_line(out.listing, number, label, level, text);
}
inline void write_continuation_row(ListingOutput& out, int level, std::string_view text) {
  write_continuation_row_of_line(out.listing, level, text);
}
inline void write_continuation_row(ListingOutput& out, int level, const BlankRuns& blanks,
                                   std::string_view text) {
  write_continuation_row(out.listing, level, blanks, text);
}
inline void write_constraint(ListingOutput& out, std::string_view text) {
  write_constraint_of_line(out.listing, text);
}
inline void write_verdict(ListingOutput& out, std::string_view text) {
  write_verdict_of_line(out.listing, text);
}

// "TestCase/Step: NAME" and a line break on the console.
inline void report_test_name(ListingOutput& out, std::string_view name) {
  write_test_name(out.console, name);
  end_line(out.console);
}

// Only the listing counts: the console's failures are ignored.
inline bool output_failed(const ListingOutput& out) {
  return out.listing.failed;
}

}  // namespace kestrafon
