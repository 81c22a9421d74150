// The definitions of small suites and the entries kestrafon-tags makes of
// them, through the walk: one table of cases, each read with LF and with
// CR LF line ends and in small and large blocks, which must not move a line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "line_reader.h"
#include "suite_generator.h"
#include "tags_collector.h"
#include "tags_format.h"

// The collector with every line of a test on the walk's plain step: what the
// walk's fast loop, with the bare lines it passes over unread and counts, is
// held to on whole suites.
struct PlainTagCollector : kestrafon::TagCollector {};
// Keyed on the derived type, so TagCollector itself keeps the fast loop. It stands before the
// unnamed namespace because a specialization has to be declared in a namespace that encloses the
// template's own, and before any walk with PlainTagCollector, since a trait already instantiated
// can no longer be specialized.
template <>
struct kestrafon::TakesPlainSteps<PlainTagCollector> : std::true_type {};

namespace {

using kestrafon::TagKind;

// Puts `end` after every line, the last one too, so a suite always closes with a line end; the
// bytes of the lines themselves, control bytes included, go in unchanged.
std::string join(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += end;
  }
  return out;
}

struct Collected {
  std::string entries;  // the entry lines of the tags file, without its header
  // Names that got no entry, each with its kind and line. They cannot be seen in `entries`, so
  // they are checked apart from it.
  std::vector<kestrafon::LeftOutName> left_out;
};

// Walks the suite from memory, formats what the collector found as a tags file of one suite and
// keeps that file's entry lines. The template argument alone chooses the way of walking:
// TagCollector takes the fast loop, PlainTagCollector the plain step, and all the rest is the same
// for both.
template <class Collector = kestrafon::TagCollector>
Collected collect(const std::string& suite, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(suite, block_size);
  Collector collector;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one to
  // return; after a failure here the entries are still collected and compared.
  EXPECT_EQ(kestrafon::convert_dynamic_part(reader, collector), kestrafon::ScanResult::done);
  std::vector<kestrafon::TagsSuite> suites(1);
  // The second field of every expected entry; a change here has to be made in the table as well.
  suites[0].file = "s.mp";
  suites[0].tags = collector.tags;
  std::string file = kestrafon::tags_file(suites);
  Collected collected;
  // Goes line by line, `end` being one past the line feed. This relies on the last line of the
  // file having its line feed too: only then does `at` come to file.size() and end the loop.
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at) + 1;
    // Looks only at the start of a line, where the header's lines carry this prefix, so the table
    // need not repeat the header in each case.
    if (file.compare(at, 6, "!_TAG_") != 0) collected.entries += file.substr(at, end - at);
    at = end;
  }
  collected.left_out = collector.left_out;
  return collected;
}

struct DefinitionCase {
  const char* what;
  std::vector<std::string> lines;  // the suite, line 1 first
  std::string entries;
  // Pairs of kind and line in the order the collector recorded them; empty by default, so a case
  // names them only when it expects some.
  std::vector<std::pair<TagKind, int>> left_out = {};
};

const DefinitionCase kCases[] = {
    {"a test case with its labels and a local tree; names by the link rules",
     {"$Suite", "$DynamicPart", "$Begin_TestCase", "$TestCaseId TC_A(n: INTEGER)",
      "$TestGroupRef G/", "$BehaviourDescription", "$BehaviourLine", "$LabelId L_1",
      "$Line [0] A ! B", "$Cref C", "$VerdictId", "$End_BehaviourLine", "$Header LT_X(p: INTEGER)",
      "$BehaviourLine", "$LabelId \t L 2 ", "$Line [0] -> L_1", "$End_BehaviourLine",
      "$End_TestCase", "$End_DynamicPart"},
     "L 2\ts.mp\t15;\"\tl\ttest:TC_A\n"
     "LT_X\ts.mp\t13;\"\tt\ttest:TC_A\n"
     "L_1\ts.mp\t8;\"\tl\ttest:TC_A\n"
     "TC_A\ts.mp\t4;\"\tc\n"},
    {"duplicates all listed; a label with two statement rows is one definition",
     {"$DynamicPart",         "$Begin_TestStep",      "$TestStepId TS_A",
      "$TestStepGroupRef S/", "$BehaviourLine",       "$LabelId L",
      "$Line [0] X",          "$Line [1] Y",          "$End_BehaviourLine",
      "$End_TestStep",        "$Begin_TestStep",      "$TestStepId  TS_A (p: INTEGER;",
      "   q: INTEGER)",       "$TestStepGroupRef S/", "$BehaviourLine",
      "$LabelId L",           "$Line [0] Z",          "$End_BehaviourLine",
      "$End_TestStep",        "$End_DynamicPart"},
     "L\ts.mp\t6;\"\tl\ttest:TS_A\n"
     "L\ts.mp\t16;\"\tl\ttest:TS_A\n"
     "TS_A\ts.mp\t3;\"\ts\n"
     "TS_A\ts.mp\t12;\"\ts\n"},
    {"a default table, its label and local tree in its scope",
     {"$DynamicPart", "$Begin_Default", "$DefaultId DEF_A(x: INTEGER)", "$DefaultGroupRef D/",
      "$BehaviourDescription", "$BehaviourLine", "$LabelId L_D", "$Line [0] L ? OTHERWISE",
      "$VerdictId FAIL", "$End_BehaviourLine", "$Header LT_D", "$End_Default", "$End_DynamicPart"},
     "DEF_A\ts.mp\t3;\"\td\n"
     "LT_D\ts.mp\t11;\"\tt\tdefault:DEF_A\n"
     "L_D\ts.mp\t7;\"\tl\tdefault:DEF_A\n"},
    {"rows before the heading take their test's name; a second heading its own scope",
     {"$DynamicPart", "$Begin_TestCase", "$BehaviourLine", "$LabelId L_EARLY", "$Line [0] A",
      "$End_BehaviourLine", "$TestCaseId TC_B", "$TestGroupRef G/", "$Header LT_B",
      "$TestCaseId TC_C", "$TestGroupRef G/", "$Header LT_C", "$End_TestCase", "$End_DynamicPart"},
     "LT_B\ts.mp\t9;\"\tt\ttest:TC_B\n"
     "LT_C\ts.mp\t12;\"\tt\ttest:TC_C\n"
     "L_EARLY\ts.mp\t4;\"\tl\ttest:TC_B\n"
     "TC_B\ts.mp\t7;\"\tc\n"
     "TC_C\ts.mp\t10;\"\tc\n"},
    {"names with control bytes left out; empty names define nothing",
     {"$DynamicPart",       "$Begin_TestCase",    "$TestCaseId (x: INTEGER)",
      "$TestGroupRef G/",   "$Header ",           "$Header (p)",
      "$BehaviourLine",     "$LabelId",           "$Line [0] A",
      "$End_BehaviourLine", "$BehaviourLine",     "$LabelId L\x01X",
      "$Line [0] B",        "$End_BehaviourLine", "$End_TestCase",
      "$Begin_TestStep",    "$TestStepId TS\x7f", "$TestStepGroupRef S/",
      "$Header LT\x1b",     "$BehaviourLine",     "$LabelId OK",
      "$Line [0] C",        "$End_BehaviourLine", "$End_TestStep",
      "$End_DynamicPart"},
     "LT\ts.mp\t19;\"\tt\n"  // the word ends at the control byte; the scope cannot be held
     "OK\ts.mp\t21;\"\tl\n",
     {{TagKind::label, 12}, {TagKind::test_step, 17}}},
    {"nothing outside the dynamic part or outside a test",
     {"$Begin_TestCase", "$TestCaseId TC_BEFORE", "$Header LT_BEFORE", "$End_TestCase",
      "$DynamicPart", "$TestCaseId TC_OUTSIDE", "$Header LT_OUTSIDE", "$Begin_TestCase",
      "$TestCaseId TC_IN", "$TestGroupRef G/", "$End_TestCase", "$End_DynamicPart",
      "$Begin_TestCase", "$TestCaseId TC_AFTER", "$End_TestCase"},
     "TC_IN\ts.mp\t9;\"\tc\n"},
    {"a long line read in parts counts as one",
     {"$DynamicPart", "$Comment " + std::string(200000, 'x'), "$Begin_TestStep",
      "$TestStepId TS_LONG", "$TestStepGroupRef S/", "$BehaviourLine", "$LabelId L_LONG",
      "$Line [0] " + std::string(100000, 'y'), "  " + std::string(70000, 'z'), "$End_BehaviourLine",
      "$Header LT_LONG", "$End_TestStep", "$End_DynamicPart"},
     "LT_LONG\ts.mp\t11;\"\tt\ttest:TS_LONG\n"
     "L_LONG\ts.mp\t7;\"\tl\ttest:TS_LONG\n"
     "TS_LONG\ts.mp\t4;\"\ts\n"},
};

TEST(TagsDefinitions, TableOfDefinitionsAndTheirEntries) {
  for (const DefinitionCase& c : kCases) {
    for (std::string_view end : {"\n", "\r\n"}) {
      // The braces give both elements the type std::size_t; a plain 4096 would be an int and the
      // list's type could not be deduced.
      for (std::size_t block_size : {std::size_t{4096}, kestrafon::kReadBlockSize}) {
        // Four runs share each case's expected values, so the trace has to tell which line end and
        // block size failed.
        SCOPED_TRACE(std::string(c.what) + (end.size() == 2 ? ", CR LF" : ", LF") + ", block " +
                     std::to_string(block_size));
        Collected collected = collect(join(c.lines, end), block_size);
        EXPECT_EQ(collected.entries, c.entries);
        // ASSERT, since the loop below indexes both lists by the length of the expected one and
        // would read past the end of a shorter result.
        ASSERT_EQ(collected.left_out.size(), c.left_out.size());
        for (std::size_t i = 0; i < c.left_out.size(); ++i) {
          EXPECT_EQ(collected.left_out[i].kind, c.left_out[i].first);
          EXPECT_EQ(collected.left_out[i].line, c.left_out[i].second);
        }
      }
    }
  }
}

// Generated suites of both profiles, with CR LF, indented tags and links
// among them: the entries of the walk's fast loop, with their lines, are
// those of its plain step.
TEST(TagsDefinitions, FastWalkGivesThePlainStepsEntries) {
  struct Mix {
    kestrafon_bench::Profile profile;
    int indent;
    bool crlf;
    bool links;
  };
  // Chosen mixes, not every combination: each profile once plain, then deep with indent and CR LF,
  // and shallow with indent and links.
  for (const Mix mix : {Mix{kestrafon_bench::Profile::deep, 0, false, false},
                        Mix{kestrafon_bench::Profile::shallow, 0, false, false},
                        Mix{kestrafon_bench::Profile::deep, 2, true, false},
                        Mix{kestrafon_bench::Profile::shallow, 1, false, true}}) {
    kestrafon_bench::SuiteOptions options;
    options.profile = mix.profile;
    options.size = 100 * 1000;
    options.indent = mix.indent;
    options.crlf = mix.crlf;
    options.links = mix.links;
    // Made once and given to both walks, so they read the same bytes.
    const std::string suite = kestrafon_bench::make_suite(options);
    SCOPED_TRACE(std::string(kestrafon_bench::profile_name(mix.profile)) + ", indent " +
                 std::to_string(mix.indent) + (mix.crlf ? ", CR LF" : "") +
                 (mix.links ? ", links" : ""));
    const Collected fast = collect(suite, kestrafon::kReadBlockSize);
    // Two empty results would compare equal below and prove nothing.
    EXPECT_NE(fast.entries, "");
    // The entries hold line numbers, so a line miscounted by one walk shows even where the names
    // agree. This proves only that the two walks agree; which entries are right is fixed by the
    // table above.
    EXPECT_EQ(fast.entries, collect<PlainTagCollector>(suite, kestrafon::kReadBlockSize).entries);
  }
}

}  // namespace
