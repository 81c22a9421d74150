// Generated suites through the checker: those that follow every rule give
// no finding, and with each rule's fault planted exactly the planted ones,
// on both profiles.
#include <gtest/gtest.h>

#include <string>

#include "checked_suite.h"
#include "rules.h"
#include "rules_output.h"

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

class GeneratedSuites : public ::testing::TestWithParam<kestrafon_bench::Profile> {};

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
