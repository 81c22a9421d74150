// Compiled by the test OutputInterface.LacksAnOperation only, which expects
// the compile to fail at output.h's static_assert naming the one operation
// this output lacks (write_statement_row).
#include "scanner.h"

namespace lacking {

struct Out {};
void write_heading(Out&, kestrafon::TestKind, std::string_view) {}
void write_heading_continuation(Out&, int, std::string_view) {}
void write_header_row(Out&, std::string_view) {}
void write_continuation_row(Out&, int, std::string_view) {}
void write_constraint(Out&, std::string_view) {}
void write_verdict(Out&, std::string_view) {}
void report_test_name(Out&, std::string_view) {}
bool output_failed(const Out&) {
  return false;
}

}  // namespace lacking

kestrafon::ScanResult walk(kestrafon::LineReader& input, lacking::Out& out) {
  return kestrafon::convert_dynamic_part(input, out);
}
