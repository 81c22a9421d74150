// Generated suites through the checker: those that follow every rule give
// no finding, and with each rule's fault planted exactly the planted ones,
// on both profiles.
#include <gtest/gtest.h>

#include <string>

#include "checked_suite.h"
#include "rules.h"
#include "rules_output.h"
#include "scanner.h"
#include "suite_generator.h"

// The checker with every line of a test on the walk's plain step: what the
// walk's fast loop, with the bare lines it passes over unread and counts, is
// held to on whole suites.
struct PlainChecker : kestrafon::Checker {};
template <>
struct kestrafon::TakesPlainSteps<PlainChecker> : std::true_type {};

namespace {

std::string planted(const kestrafon_bench::CheckedSuite& suite) {
  std::string out;
  for (const kestrafon_bench::PlantedFault& fault : suite.faults) {
    out +=
        std::to_string(fault.line) + ":" + std::to_string(fault.column) + " " + fault.rule + "\n";
  }
  return out;
}

std::string found(const kestrafon_bench::CheckedSuite& suite) {
  std::string out;
  for (const kestrafon::Finding& finding :
       kestrafon::check_suite_in_memory(suite.text, kestrafon::default_rules())) {
    out += std::to_string(finding.at.line) + ":" + std::to_string(finding.at.column) + " " +
           kestrafon::rule_info(finding.rule).id + "\n";
  }
  return out;
}

// Every finding whole: its place, rule, text and note.
template <class Out>
std::string findings_in_full(const std::string& suite) {
  kestrafon::LineReader input = kestrafon::reader_from_memory(suite);
  Out checker;
  checker.state.rules = kestrafon::default_rules();
  EXPECT_EQ(kestrafon::convert_dynamic_part(input, checker), kestrafon::ScanResult::done);
  std::string out;
  for (const kestrafon::Finding& finding : kestrafon::check_end_file(checker.state)) {
    out += std::to_string(finding.at.line) + ":" + std::to_string(finding.at.column) + " " +
           kestrafon::rule_info(finding.rule).id + " " + finding.text;
    if (finding.has_note) {
      out += " / " + std::to_string(finding.note_at.line) + ":" +
             std::to_string(finding.note_at.column) + " " + finding.note;
    }
    out += "\n";
  }
  return out;
}

class GeneratedSuites : public ::testing::TestWithParam<kestrafon_bench::Profile> {};

// The generator's own suites break the rules often, with comments, CR LF,
// indented tags and links among them: the findings of the walk's fast loop
// are those of its plain step, line, column and text.
TEST_P(GeneratedSuites, FastWalkFindsWhatThePlainStepFinds) {
  struct Mix {
    int indent;
    bool crlf;
    bool links;
  };
  for (const Mix mix : {Mix{0, false, false}, Mix{0, true, false}, Mix{2, false, false},
                        Mix{0, false, true}, Mix{1, true, true}}) {
    kestrafon_bench::SuiteOptions options;
    options.profile = GetParam();
    options.size = 100 * 1000;
    options.seed = static_cast<std::uint32_t>(7 + mix.indent);
    options.indent = mix.indent;
    options.crlf = mix.crlf;
    options.links = mix.links;
    const std::string suite = kestrafon_bench::make_suite(options);
    const std::string fast = findings_in_full<kestrafon::Checker>(suite);
    EXPECT_NE(fast, "");
    EXPECT_EQ(fast, findings_in_full<PlainChecker>(suite))
        << "indent " << mix.indent << ", crlf " << mix.crlf << ", links " << mix.links;
  }
}

TEST_P(GeneratedSuites, FollowTheRules) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    kestrafon_bench::SuiteOptions options;
    options.profile = GetParam();
    options.size = 200 * 1000;
    options.seed = seed;
    kestrafon_bench::CheckedSuite suite = kestrafon_bench::make_checked_suite(options, false);
    EXPECT_EQ(found(suite), "") << "seed " << seed;
    EXPECT_GE(suite.text.size(), options.size);
  }
}

TEST_P(GeneratedSuites, ReportExactlyThePlantedFaults) {
  kestrafon_bench::SuiteOptions options;
  options.profile = GetParam();
  options.size = 100 * 1000;
  kestrafon_bench::CheckedSuite suite = kestrafon_bench::make_checked_suite(options, true);
  EXPECT_EQ(suite.faults.size(), 17U);
  EXPECT_EQ(found(suite), planted(suite));
}

INSTANTIATE_TEST_SUITE_P(Profiles, GeneratedSuites,
                         ::testing::Values(kestrafon_bench::Profile::deep,
                                           kestrafon_bench::Profile::shallow),
                         [](const ::testing::TestParamInfo<kestrafon_bench::Profile>& info) {
                           return std::string(kestrafon_bench::profile_name(info.param));
                         });

}  // namespace
