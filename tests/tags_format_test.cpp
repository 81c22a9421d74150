// The names kestrafon-tags gives definitions, and the two file formats built
// from entries: the order of the lines, the header, scopes that cannot be
// written, the sections of the Emacs format.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "references.h"
#include "tags_format.h"
#include "tags_names.h"

namespace {

using kestrafon::SuiteTags;
using kestrafon::TagEntry;
using kestrafon::TagKind;
using kestrafon::TagScope;
using kestrafon::TagsSuite;

constexpr std::string_view kHeader =
    "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
    "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
    "!_TAG_KIND_DESCRIPTION\tc,testcase\t/test cases/\n"
    "!_TAG_KIND_DESCRIPTION\td,default\t/defaults/\n"
    "!_TAG_KIND_DESCRIPTION\tl,label\t/labels/\n"
    "!_TAG_KIND_DESCRIPTION\ts,teststep\t/test steps/\n"
    "!_TAG_KIND_DESCRIPTION\tt,tree\t/local trees/\n"
    "!_TAG_PROGRAM_NAME\tkestrafon-tags\t//\n";

TEST(TagsNames, RulesOfTheDefinitions) {
  const struct {
    const char* rule;
    std::string_view text;
    std::string_view name;
  } cases[] = {
      // A test's or default's id text, as the walk hands it.
      {"defined", "TS_Connect(lt: ISAP;\n", "TS_Connect"},
      {"defined", "TC_1 (x)\n", "TC_1"},
      {"defined", " \tTC_2\t \n", "TC_2"},
      {"defined", "TC_3", "TC_3"},
      {"defined", "TC 4\n", "TC 4"},  // only the ends are trimmed
      {"defined", "(x)\n", ""},
      {"defined", "\n", ""},
      {"defined", "TC_5\r\n", "TC_5\r"},  // a lone CR is no blank: it stays
      {"defined", "A[1];B\n", "A[1];B"},
      // A local tree's header text: its first word.
      {"word", "LT_Retry(count: INTEGER)\n", "LT_Retry"},
      {"word", "  LT_A [x]\n", "LT_A"},
      {"word", "\tLT_B;C\n", "LT_B"},
      {"word", "LT_C,D", "LT_C"},
      {"word",
       "LT\x7f"
       "D",
       "LT"},
      {"word",
       "LT\x01"
       "E",
       "LT"},
      {"word", "(x)", ""},
      {"word", "", ""},
      // A label's text.
      {"label", "L_1", "L_1"},
      {"label", " \tL 2 \t", "L 2"},
      {"label", "L_3\r", "L_3\r"},
      {"label", "   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + std::string(c.text));
    std::string_view rule(c.rule);
    std::string_view got = rule == "defined" ? kestrafon::defined_test_name(c.text)
                           : rule == "word"  ? kestrafon::first_name(c.text)
                                             : kestrafon::label_name(c.text);
    EXPECT_EQ(got, c.name);
  }
}

TEST(TagsNames, ControlBytesAreThoseNoFormatHolds) {
  for (std::string_view name : {"A\tB", "A\rB", "A\nB", "A\x01", "\x1f", "A\x7f"}) {
    EXPECT_TRUE(kestrafon::holds_control_byte(name)) << name;
  }
  for (std::string_view name : {"A B", "A~", "\x80\xff", "A!\"#;\\"}) {
    EXPECT_FALSE(kestrafon::holds_control_byte(name)) << name;
  }
}

TagsSuite suite_of(std::string file, std::vector<TagEntry> entries,
                   std::vector<TagScope> scopes = {}) {
  TagsSuite suite;
  suite.file = std::move(file);
  suite.tags.entries = std::move(entries);
  suite.tags.scopes = std::move(scopes);
  return suite;
}

// Sorted by the name's bytes (upper case before lower, '_' between them,
// bytes above 0x7F last); one name's entries in the order of the suites and
// their lines, whatever the line numbers' digits.
TEST(TagsFormat, LinesSortedByNameThenInSuiteOrder) {
  std::vector<TagsSuite> suites;
  suites.push_back(suite_of("b.mp",
                            {{"b", TagKind::test_step, 100, 0},
                             {"L", TagKind::label, 120, 1},
                             {"\xe9t\xe9", TagKind::test_case, 130, 0},
                             {"L", TagKind::label, 20, 2},
                             {"B_", TagKind::test_case, 3, 0}},
                            {{"b", false}, {"TC X", false}}));
  suites.push_back(suite_of("../a.mp",
                            {{"b", TagKind::test_step, 7, 0},
                             {"L", TagKind::local_tree, 9, 1},
                             {"B", TagKind::default_table, 5, 0},
                             {"L", TagKind::label, 11, 2}},
                            {{"b", false}, {"D", true}}));
  std::string expected(kHeader);
  expected +=
      "B\t../a.mp\t5;\"\td\n"
      "B_\tb.mp\t3;\"\tc\n"
      "L\tb.mp\t120;\"\tl\ttest:b\n"
      "L\tb.mp\t20;\"\tl\ttest:TC X\n"
      "L\t../a.mp\t9;\"\tt\ttest:b\n"
      "L\t../a.mp\t11;\"\tl\tdefault:D\n"
      "b\tb.mp\t100;\"\ts\n"
      "b\t../a.mp\t7;\"\ts\n"
      "\xe9t\xe9\tb.mp\t130;\"\tc\n";
  EXPECT_EQ(kestrafon::tags_file(suites), expected);
}

// A name that sorts before the header's still goes by its bytes: Vim's
// binary search needs the whole file in order.
TEST(TagsFormat, HeaderLinesAreSortedAmongTheNames) {
  std::vector<TagsSuite> suites;
  suites.push_back(suite_of("s.mp", {{"!A", TagKind::label, 2, 0}, {"!~", TagKind::label, 3, 0}}));
  std::string expected = "!A\ts.mp\t2;\"\tl\n";
  expected += kHeader;
  expected += "!~\ts.mp\t3;\"\tl\n";
  EXPECT_EQ(kestrafon::tags_file(suites), expected);
}

TEST(TagsFormat, NoSuiteOrNoEntryGivesTheHeaderAlone) {
  EXPECT_EQ(kestrafon::tags_file({}), kHeader);
  std::vector<TagsSuite> suites;
  suites.push_back(suite_of("s.mp", {}));
  EXPECT_EQ(kestrafon::tags_file(suites), kHeader);
}

// A scope the format cannot hold is left out; the entry stays.
TEST(TagsFormat, ScopeWithoutAName) {
  std::vector<TagsSuite> suites;
  suites.push_back(suite_of("s.mp",
                            {{"L1", TagKind::label, 4, 1},
                             {"L2", TagKind::label, 5, 2},
                             {"T", TagKind::local_tree, 6, 3}},
                            {{"", false}, {"TC\x01", false}, {"TC\tA", false}}));
  std::string expected(kHeader);
  expected +=
      "L1\ts.mp\t4;\"\tl\n"
      "L2\ts.mp\t5;\"\tl\n"
      "T\ts.mp\t6;\"\tt\n";
  EXPECT_EQ(kestrafon::tags_file(suites), expected);
}

// One section per suite, also an empty one, entries in suite order; the
// size counts the bytes after the section's second line.
TEST(TagsFormat, EtagsSectionsWithTheirSizes) {
  std::vector<TagsSuite> suites;
  suites.push_back(suite_of("dir/b.mp",
                            {{"TS_B", TagKind::test_step, 12, 0},
                             {"L", TagKind::label, 140, 1},
                             {"A", TagKind::test_case, 3, 0}},
                            {{"TS_B", false}}));
  suites.push_back(suite_of("empty.mp", {}));
  suites.push_back(suite_of("../c d.mp", {{"X Y", TagKind::local_tree, 1, 0}}));
  const std::string b_entries =
      "\x7fTS_B\x01"
      "12,\n\x7fL\x01"
      "140,\n\x7f"
      "A\x01"
      "3,\n";
  const std::string c_entries =
      "\x7fX Y\x01"
      "1,\n";
  const std::string expected = "\f\ndir/b.mp," + std::to_string(b_entries.size()) + "\n" +
                               b_entries + "\f\nempty.mp,0\n\f\n../c d.mp," +
                               std::to_string(c_entries.size()) + "\n" + c_entries;
  EXPECT_EQ(b_entries.size(), 24u);
  EXPECT_EQ(kestrafon::etags_file(suites), expected);
}

}  // namespace
