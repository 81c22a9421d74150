// The walk and the rows through an output of the test's own, in a namespace
// of its own: the operations are found for it at compile time, as they will
// be for any second output, and they come in input order with the values
// the listing is made from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "line_reader.h"
#include "output.h"
#include "scanner.h"

namespace recording {

// Writes each operation down as one line of text; from `fail_after`
// operations on it reports itself failed.
struct Recorder {
  std::vector<std::string> calls;
  std::size_t fail_after = static_cast<std::size_t>(-1);
};

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

void write_heading(Recorder& r, kestrafon::TestKind kind, std::string_view text) {
  r.calls.push_back(std::string(kind == kestrafon::TestKind::test_case ? "case " : "step ") +
                    shown(text));
}
void write_heading_continuation(Recorder& r, int level, std::string_view text) {
  r.calls.push_back("heading+ " + std::to_string(level) + " " + shown(text));
}
void write_header_row(Recorder& r, std::string_view text) {
  r.calls.push_back("header " + shown(text));
}
void write_statement_row(Recorder& r, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  r.calls.push_back("row " + std::to_string(number) + " " + shown(label) + " " +
                    std::to_string(level) + " " + shown(text));
}
void write_continuation_row(Recorder& r, int level, std::string_view text) {
  r.calls.push_back("row+ " + std::to_string(level) + " " + shown(text));
}
void write_constraint(Recorder& r, std::string_view text) {
  r.calls.push_back("cref " + shown(text));
}
void write_verdict(Recorder& r, std::string_view text) {
  r.calls.push_back("verdict " + shown(text));
}
void report_test_name(Recorder& r, std::string_view name) {
  r.calls.push_back("name " + shown(name));
}
bool output_failed(const Recorder& r) {
  return r.calls.size() >= r.fail_after;
}

}  // namespace recording

namespace {

const char kSuite[] =
    "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_001(p)\n(p: INTEGER)\n$TestGroupRef G1/\n"
    "$BehaviourLine\n$LabelId L1\n$Line [0] PCO1 ! CONNECTreq\n$Cref C_Conn\n$VerdictId\n"
    "$End_BehaviourLine\n$BehaviourLine\n$LabelId\n$Line [1] PCO1 ? CONNECTconf\n  more\n"
    "$Header Default D\n$Cref\n$VerdictId PASS\n$End_BehaviourLine\n$End_TestCase\n"
    "$Begin_TestStep\n$TestStepId TS_1\n$G\n$End_TestStep\n$End_DynamicPart\n";

const std::vector<std::string> kCalls = {
    "case \"TC_001(p)\\n\"", "heading+ 0 \"(p: INTEGER)\\n\"",
    "name \"TC_001\"",       "row 1 \"L1\" 0 \" PCO1 ! CONNECTreq\"",
    "cref \"C_Conn\"",       "row 2 \"\" 1 \" PCO1 ? CONNECTconf\"",
    "row+ 1 \"  more\"",     "header \"Default D\\n\"",
    "verdict \"PASS\"",      "step \"TS_1\\n\"",
    "name \"TS_1\"",
};

TEST(OutputInterface, EveryOperationInInputOrder) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(kSuite);
  recording::Recorder recorder;
  EXPECT_EQ(kestrafon::convert_dynamic_part(reader, recorder), kestrafon::ScanResult::done);
  EXPECT_EQ(recorder.calls, kCalls);
}

// Once the output reports a failure the walk stops: at most the operation
// of the line in hand follows, and a heading is not named after it.
TEST(OutputInterface, FailedOutputStopsTheWalk) {
  for (std::size_t n = 1; n < kCalls.size(); ++n) {
    SCOPED_TRACE(n);
    kestrafon::LineReader reader = kestrafon::reader_from_memory(kSuite);
    recording::Recorder recorder;
    recorder.fail_after = n;
    EXPECT_EQ(kestrafon::convert_dynamic_part(reader, recorder),
              kestrafon::ScanResult::write_error);
    ASSERT_LE(recorder.calls.size(), n + 1);
    EXPECT_GE(recorder.calls.size(), n);
    EXPECT_EQ(recorder.calls,
              std::vector<std::string>(kCalls.begin(),
                                       kCalls.begin() + static_cast<long>(recorder.calls.size())));
    if (recorder.calls.size() > n) {
      EXPECT_NE(recorder.calls.back().rfind("name ", 0), 0u);
    }
  }
}

}  // namespace
