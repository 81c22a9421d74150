// The generated suites have the mix they are meant to have: the deep profile
// the line shares of users' suites, the shallow one its short trees. Counts,
// not times.
#include <string>

#include <gtest/gtest.h>

#include "suite_generator.h"
#include "suite_mix.h"

namespace kestrafon_bench {
namespace {

TEST(SuiteMix, CountsTagsValuesAndLevelsOfAFixture) {
  const std::string suite =
      "$Suite\r\n"
      "$Begin_TestCase\n"
      "  $TestCaseId TC1\n"
      "\t$BehaviourLine\n"
      "$LabelId L1\n"
      "$Line [12] L ! CR (\n"
      "      seq := 1)\n"
      "$Cref \n"
      "$VerdictId PASS\r\n"
      "$Comment\n"
      "$End_BehaviourLine\n"
      "$LineX [3] a tag of its own\n"
      "$Line [9] U ? DT\n"
      "$End_TestCase\n"
      "$End_Suite";
  SuiteMix mix = measure_mix(suite);
  EXPECT_EQ(mix.bytes, suite.size());
  EXPECT_EQ(mix.lines, 15u);
  EXPECT_EQ(mix.outside_tests, 2u);
  EXPECT_EQ(mix.kind[kLine], 2u);
  EXPECT_EQ(mix.kind[kBehaviourLine], 1u);
  EXPECT_EQ(mix.kind[kUntagged], 1u);
  EXPECT_EQ(mix.kind[kOtherTag], 6u);  // $Suite, Begin, Id, $LineX, End, $End_Suite
  EXPECT_EQ(mix.with_value[kLabelId], 1u);
  EXPECT_EQ(mix.with_value[kCref], 0u);  // blanks only
  EXPECT_EQ(mix.with_value[kVerdictId], 1u);
  EXPECT_EQ(mix.with_value[kComment], 0u);
  EXPECT_EQ(mix.level_sum, 21u);
  EXPECT_EQ(mix.levels_two_digits, 1u);
  EXPECT_EQ(mix.levels_above_8, 2u);
  EXPECT_EQ(mix.max_level, 12);
}

// The deep profile's mix, with line ends and tag indentation that must not
// change it, and another seed. The levels vary most between seeds (a pool
// of a few hundred trees): about 1.5 points on the level shares.
TEST(SuiteMix, DeepProfileHasTheMixOfUsersSuites) {
  struct Case {
    std::uint32_t seed;
    int indent;
    bool crlf;
  };
  const Case cases[] = {{1, 0, false}, {1, 2, true}, {5, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " indent " + std::to_string(c.indent) +
                 (c.crlf ? " CR LF" : " LF"));
    SuiteOptions options;
    options.size = 2 * 1000 * 1000;
    options.seed = c.seed;
    options.indent = c.indent;
    options.crlf = c.crlf;
    ASSERT_EQ(options.profile, Profile::deep);  // the default
    std::string suite = make_suite(options);
    SuiteMix mix = measure_mix(suite);
    if (c.indent == 0 && !c.crlf) {
      EXPECT_NEAR(share(mix.bytes, mix.lines), 16.6, 0.2);
    }
    EXPECT_LT(share(mix.outside_tests, mix.lines), 0.001);  // the frame around the tests
    for (LineKind k : {kLine, kBehaviourLine, kLabelId, kCref, kVerdictId, kEndBehaviourLine}) {
      EXPECT_NEAR(100 * share(mix.kind[k], mix.lines), 13.3, 0.3) << "kind " << k;
    }
    EXPECT_NEAR(100 * share(mix.kind[kComment], mix.lines), 13.8, 0.3);
    EXPECT_NEAR(100 * share(mix.kind[kUntagged], mix.lines), 1.5, 0.3);
    EXPECT_NEAR(100 * share(mix.with_value[kLabelId], mix.kind[kLabelId]), 3.3, 0.8);
    EXPECT_NEAR(100 * share(mix.with_value[kCref], mix.kind[kCref]), 53, 2.5);
    EXPECT_NEAR(100 * share(mix.with_value[kVerdictId], mix.kind[kVerdictId]), 33, 2.5);
    EXPECT_NEAR(share(mix.level_sum, mix.kind[kLine]), 7.2, 0.3);
    EXPECT_NEAR(100 * share(mix.levels_two_digits, mix.kind[kLine]), 36, 3);
    EXPECT_NEAR(100 * share(mix.levels_above_8, mix.kind[kLine]), 42, 3);
    EXPECT_EQ(mix.max_level, 13);
  }
}

TEST(SuiteMix, ShallowProfileKeepsItsShortTreesAndStaticPart) {
  SuiteOptions options;
  options.profile = Profile::shallow;
  options.size = 2 * 1000 * 1000;
  SuiteMix mix = measure_mix(make_suite(options));
  EXPECT_NEAR(share(mix.bytes, mix.lines), 19.5, 0.3);
  EXPECT_GT(share(mix.outside_tests, mix.lines), 0.05);  // declarations and constraints
  EXPECT_NEAR(share(mix.level_sum, mix.kind[kLine]), 2.2, 0.3);
  EXPECT_LE(mix.max_level, 6);
}

// The link-heavy mix: about a third of the statements hold a link's mark,
// against a few in the profile's own mix, which the option leaves as it is
// otherwise (the tags' shares, the annotations' values, the levels).
TEST(SuiteMix, LinkHeavyMixHasAThirdOfItsStatementsLinking) {
  for (Profile profile : {Profile::deep, Profile::shallow}) {
    SCOPED_TRACE(kestrafon_bench::profile_name(profile));
    SuiteOptions options;
    options.profile = profile;
    options.size = 2 * 1000 * 1000;
    const SuiteMix plain = measure_mix(make_suite(options));
    options.links = true;
    const SuiteMix links = measure_mix(make_suite(options));
    EXPECT_NEAR(100 * share(links.link_marks, links.kind[kLine]), 33, 4);
    EXPECT_LT(100 * share(plain.link_marks, plain.kind[kLine]), 15);
    for (LineKind k : {kLine, kBehaviourLine, kCref, kVerdictId, kComment}) {
      EXPECT_NEAR(100 * share(links.kind[k], links.lines), 100 * share(plain.kind[k], plain.lines),
                  0.5)
          << "kind " << k;
    }
    EXPECT_NEAR(share(links.level_sum, links.kind[kLine]),
                share(plain.level_sum, plain.kind[kLine]), 0.4);
  }
}

TEST(SuiteMix, ProfileNamesRoundTrip) {
  for (Profile p : {Profile::deep, Profile::shallow}) {
    Profile parsed = p == Profile::deep ? Profile::shallow : Profile::deep;
    ASSERT_TRUE(parse_profile(profile_name(p), parsed));
    EXPECT_EQ(parsed, p);
  }
  Profile untouched = Profile::shallow;
  EXPECT_FALSE(parse_profile("Deep", untouched));
  EXPECT_EQ(untouched, Profile::shallow);
}

}  // namespace
}  // namespace kestrafon_bench
