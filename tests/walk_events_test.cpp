// What an output may ask of the walk beyond the listing (output.h): the
// places of the pieces, the test tags, the lines that end headings, free
// texts, defaults references, comments, the lines passed over and default
// tables. An output that records every event with its line and column holds
// the numbers right over line ends, blanks, long lines, NUL and Ctrl-Z, and
// one that asks for everything still gets the listing's bytes.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "line_ends.h"
#include "line_reader.h"
#include "listing_output.h"
#include "output.h"
#include "scanner.h"
#include "text_conversion.h"
#include "walk_records.h"

namespace events {

using kestrafon::SourcePlace;

// The listing and the console, with every event asked for and dropped, and
// the rows of default tables too.
struct AskingText {
  // Owns both output streams of the plain walk. The writers below hand their text on to it
  // unchanged, so its bytes can be compared with those of a plain conversion.
  kestrafon::ListingOutput text;
  // True between begin_default and end_default. While it is set, the row, constraint and verdict
  // writers drop their text, since a listing made without events holds nothing of default tables.
  bool in_default = false;
};

// The inner call does not recurse: o.text is a kestrafon::ListingOutput, so argument-dependent
// lookup picks the overload of that namespace. Headings need no in_default check, because a
// default table's id arrives through write_default_id instead.
void write_heading(AskingText& o, kestrafon::TestKind kind, std::string_view text) {
  write_heading(o.text, kind, text);
}
void write_heading_continuation(AskingText& o, int level, std::string_view text) {
  write_heading_continuation(o.text, level, text);
}
void write_header_row(AskingText& o, std::string_view text) {
  if (!o.in_default) write_header_row(o.text, text);
}
// The number goes on as the walk gives it. Dropping a default's rows leaves no gap, because
// numbering starts again in each table: in kSuiteEvents the test's row is 1 and the row of the
// default after it is 1 too.
void write_statement_row(AskingText& o, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  if (!o.in_default) write_statement_row(o.text, number, label, level, text);
}
// Default tables make continuation rows as well, such as "  more" after "$Line [1] y" in the cases
// below, so the flag has to be checked here and not just for statement rows.
void write_continuation_row(AskingText& o, int level, std::string_view text) {
  if (!o.in_default) write_continuation_row(o.text, level, text);
}
void write_constraint(AskingText& o, std::string_view text) {
  if (!o.in_default) write_constraint(o.text, text);
}
void write_verdict(AskingText& o, std::string_view text) {
  if (!o.in_default) write_verdict(o.text, text);
}
// Goes on without a look at in_default: the walk reports names for test cases and test steps, and
// a default table makes no such event.
void report_test_name(AskingText& o, std::string_view name) {
  report_test_name(o.text, name);
}
// Passes on the state of the wrapped output, so that a failed write is seen by the walk just as it
// is without the wrapper.
bool output_failed(const AskingText& o) {
  return output_failed(o.text);
}
// From here on, the empty bodies take an event and touch neither stream. If the listing still
// differs from the plain one, the cause lies in how the walk behaves when it is asked for events.
void place_next_piece(AskingText&, const SourcePlace&) {}
void place_label(AskingText&, const SourcePlace&) {}
void begin_test(AskingText&, kestrafon::TestKind, const SourcePlace&) {}
void end_test(AskingText&, const SourcePlace&) {}
void end_heading(AskingText&, const SourcePlace&, std::string_view) {}
void write_free_text(AskingText&, kestrafon::FreeTextTag, const SourcePlace&, std::string_view) {}
void write_free_text_line(AskingText&, const SourcePlace&, std::string_view) {}
void write_defaults_ref(AskingText&, const SourcePlace&, std::string_view) {}
void write_comment(AskingText&, const SourcePlace&, std::string_view) {}
void pass_over_line(AskingText&, const SourcePlace&, std::string_view) {}
// Has to be called before the table's first row, or that row would reach the listing.
void begin_default(AskingText& o, const SourcePlace&) {
  o.in_default = true;
}
void write_default_id(AskingText&, const SourcePlace&, std::string_view) {}
// Relies on the walk closing each default table, also one without its own end tag. When
// $Begin_TestCase ends a table, "end default" comes before "begin case" at the same place, so the
// flag is down again before the test's rows arrive.
void end_default(AskingText& o, const SourcePlace&) {
  o.in_default = false;
}

}  // namespace events

namespace {

using namespace std::string_literals;

// Keeps the comparison with the plain walk meaningful: if ListingOutput itself began to ask for
// events, both sides would take the same path and the test would show nothing.
static_assert(!kestrafon::Asks<kestrafon::ListingOutput>::anything);

using kestrafon_test::WalkRecorder;

// Records with every kind of event switched on. The block size changes how the input is cut up for
// reading and must not change the records.
std::vector<std::string> events_of(std::string_view suite, std::size_t block_size) {
  return kestrafon_test::walk_records(WalkRecorder::everything, suite, block_size);
}

// One input with the full list of records it must give, in order. A record ends in @line:column,
// both counted from 1; "name" records carry no place.
struct EventCase {
  const char* name;
  // A std::string and not a C string, because one case holds a NUL byte in the middle and its
  // length must include what follows.
  std::string input;
  std::vector<std::string> events;
};

// A small suite with one test and one default table. The expected places count its lines, so a
// line added here moves the numbers of all records after it. The lines without a record of their
// own are also part of the check: $BehaviourLine, $End_BehaviourLine, and the bare $LabelId and
// $Cref of the default.
const char kSuite[] =
    "$Suite\n$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1(p)\n(p: INTEGER)\n"
    "$TestGroupRef G1/\n$TestPurpose\n  Check it.\n$DefaultsRef DEF_1\n$Comment header note\n"
    "$BehaviourDescription\n$BehaviourLine\n$LabelId L1\n$Line [1] PCO ! A\n$Comment inside\n"
    "$Cref C_1\n$VerdictId PASS\n$Comment after\n$End_BehaviourLine\n$End_TestCase\n"
    "$Begin_Default\n$DefaultId DEF_1\n$Objective\n  Catch all.\n$BehaviourLine\n$LabelId\n"
    "$Line [0] PCO ? OTHERWISE\n$Cref\n$VerdictId FAIL\n$End_BehaviourLine\n$End_Default\n"
    "$End_DynamicPart\n";

// Columns point at the text after the tag. "$TestCaseId" takes 11 columns and a blank the 12th, so
// the id stands at 4:13. A statement's text begins right after the bracket: "$Line [1]" fills 9
// columns, which gives 14:10 and a text that keeps its leading blank.
const std::vector<std::string> kSuiteEvents = {
    "pass \"$Suite\" @1:1",
    "begin case @3:1",
    "case \"TC_1(p)\\n\" @4:13",
    "heading+ 0 \"(p: INTEGER)\\n\" @5:1",
    "end heading \"$TestGroupRef G1/\" @6:1",
    "name \"TC_1\"",
    "purpose \"\" @7:13",
    "free+ \"Check it.\" @8:3",
    "defaults \"DEF_1\" @9:14",
    "pass \"$Comment header note\" @10:1",
    "pass \"$BehaviourDescription\" @11:1",
    "label @13:10",
    "row 1 \"L1\" 1 \" PCO ! A\" @14:10",
    "row+ 1 \"$Comment inside\" @15:1",
    "cref \"C_1\" @16:7",
    "verdict \"PASS\" @17:12",
    "comment \"after\" @18:10",
    "end test @20:1",
    "begin default @21:1",
    "default \"DEF_1\" @22:12",
    "objective \"\" @23:11",
    "free+ \"Catch all.\" @24:3",
    "row 1 \"\" 0 \" PCO ? OTHERWISE\" @27:10",
    "verdict \"FAIL\" @29:12",
    "end default @31:1",
};

// Longer than the 64-byte blocks used below: with its tag the comment line takes 159 bytes and so
// touches at least three of them. The text must still come back in one record.
const std::string kLongComment(150, 'c');
const std::string kLongStatement(120, 's');

TEST(WalkEvents, EveryEventWithItsLineAndColumn) {
  const EventCase cases[] = {
      {"LF", kSuite, kSuiteEvents},
      {"CR LF", kestrafon_test::with_crlf(kSuite), kSuiteEvents},
      {"indented tags count their blanks",
       "  $DynamicPart\n\t$Begin_TestStep\n    $TestStepId TS_1\n      $TestStepGroupRef S/\n"
       "   $Objective  Bring it up.\n      more\n   $BehaviourLine\n     $LabelId  L\n"
       "  $Line [2] X\n   $Cref  C\n  $End_TestStep\n",
       {"begin step @2:2", "step \"TS_1\\n\" @3:17", "end heading \"$TestStepGroupRef S/\" @4:7",
        "name \"TS_1\"", "objective \" Bring it up.\" @5:15", "free+ \"more\" @6:7", "label @8:15",
        "row 1 \" L\" 2 \" X\" @9:12", "cref \" C\" @10:10", "end test @11:3"}},
      {"long lines read in parts keep their texts whole and their numbers",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$X\n$BehaviourLine\n$Line [0] " +
           kLongStatement + "\n  " + kLongStatement + "\n$VerdictId\n$Comment " + kLongComment +
           "\n$End_BehaviourLine\n$End_TestCase\n",
       {"begin case @2:1", "case \"T\\n\" @3:13", "end heading \"$X\" @4:1", "name \"T\"",
        "row 1 \"\" 0 \" " + kLongStatement + "\" @6:10",
        "row+ 0 \"  " + kLongStatement + "\" @7:1", "comment \"" + kLongComment + "\" @9:10",
        "end test @11:1"}},
      {"a NUL ends a text, not its line",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$X\n$BehaviourLine\n"
       "$Line [0] a\0b\n$Cref\n$Comment n\0$Line [0] x\n$End_BehaviourLine\n"
       "$End_TestCase\n"s,
       {"begin case @2:1", "case \"T\\n\" @3:13", "end heading \"$X\" @4:1", "name \"T\"",
        "row 1 \"\" 0 \" a\" @6:10", "comment \"n\" @8:10", "end test @10:1"}},
      {"a lone CR stays in its line; nothing after a Ctrl-Z is read",
       "$DynamicPart\r\n$Begin_TestCase\r\n$TestCaseId T\rU\n$X\n$Line [0] "
       "a\rb\n\x1a$End_TestCase\n",
       {"begin case @2:1", "case \"T\rU\\n\" @3:13", "end heading \"$X\" @4:1", "name \"T\rU\"",
        "row 1 \"\" 0 \" a\rb\" @5:10"}},
      {"a comment before the statement closes is a continuation row, after it a comment",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$X\n$BehaviourLine\n$Line [0] a\n"
       "$Comment one\n$Cref\n$Comment two\n$Commentary\n$End_BehaviourLine\n$Comment three\n",
       {"begin case @2:1", "case \"T\\n\" @3:13", "end heading \"$X\" @4:1", "name \"T\"",
        "row 1 \"\" 0 \" a\" @6:10", "row+ 0 \"$Comment one\" @7:1", "comment \"two\" @9:10",
        "pass \"$Commentary\" @10:1", "pass \"$Comment three\" @12:1"}},
      {"default tables end at their own tag, a test or the end of the input",
       "$DynamicPart\n$Begin_Default\n$DefaultId D1\n$End_DefaultLibrary\n$Line [3] x\n"
       "$Begin_TestCase\n$TestCaseId T\n$X\n$End_TestCase\n$Begin_Defaults\n$Begin_Default\n"
       "$Line [1] y\n  more\n",
       {"begin default @2:1", "default \"D1\" @3:12", "pass \"$End_DefaultLibrary\" @4:1",
        "row 1 \"\" 3 \" x\" @5:10", "end default @6:1", "begin case @6:1", "case \"T\\n\" @7:13",
        "end heading \"$X\" @8:1", "name \"T\"", "end test @9:1", "pass \"$Begin_Defaults\" @10:1",
        "begin default @11:1", "row 1 \"\" 1 \" y\" @12:10", "row+ 1 \"  more\" @13:1",
        "end default @14:1"}},
      {"an empty id stands right after its tag, not past its line's end",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId\n$X\n$End_TestCase\n$Begin_TestStep\n"
       "$TestStepId \n$Y\n$End_TestStep\n$Begin_TestCase\n$TestCaseId",
       {"begin case @2:1", "case \"\" @3:12", "end heading \"$X\" @4:1", "name \"\"",
        "end test @5:1", "begin step @6:1", "step \"\\n\" @7:13", "end heading \"$Y\" @8:1",
        "name \"\"", "end test @9:1", "begin case @10:1", "case \"\" @11:12", "name \"\""}},
      {"the line that ends a heading is used up; the end of the input ends it too",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId A\n$TestPurpose P\n  text\n$End_TestCase\n"
       "$Begin_TestStep\n$TestStepId B\n",
       {"begin case @2:1", "case \"A\\n\" @3:13", "end heading \"$TestPurpose P\" @4:1",
        "name \"A\"", "pass \"text\" @5:3", "end test @6:1", "begin step @7:1",
        "step \"B\\n\" @8:13", "name \"B\""}},
  };
  for (const EventCase& c : cases) {
    // With 3 bytes to a block even a tag like $Line is split, and so may be a CR LF pair. At 64
    // bytes the short lines mostly fit while the long ones do not. One list of records has to hold
    // for all sizes.
    for (std::size_t block : {std::size_t{3}, std::size_t{64}, kestrafon::kReadBlockSize}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      EXPECT_EQ(events_of(c.input, block), c.events);
    }
  }
}

// A line passed over brings at most the head that a line read in parts has,
// whatever the block it lies in.
TEST(WalkEvents, PassedOverLinesBringTheirHeadOnly) {
  // Exactly as long as the head that is kept, so "tail" is the part that must vanish. No
  // $DynamicPart comes before the line, which is why it is passed over.
  const std::string head(kestrafon::kLineHeadSize, 'h');
  for (std::size_t block : {std::size_t{16}, kestrafon::kReadBlockSize}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(events_of(head + "tail\n", block),
              std::vector<std::string>{"pass \"" + head + "\" @1:1"});
  }
}

// A walk that makes every event writes the listing and the console of the
// walk that makes none, on suites of behaviour lines, walk tags, default
// tables, free texts and long lines, at block sizes that put lines across
// blocks and read them in parts.
TEST(WalkEvents, AskingForEverythingLeavesTheListingAsItIs) {
  // Lines are drawn without regard to nesting, so end tags without a beginning, tests inside
  // default tables and text after $End_DynamicPart all occur. The three padded lines are longer
  // than a 16-byte block, and two of them also exceed 100 bytes: the $Line one takes 11 + 90 + 1 =
  // 102.
  const std::vector<std::string> pool = {"$BehaviourLine\n",
                                         "$LabelId L_1\n",
                                         "$Line [3] a ! b\n",
                                         "$Cref C_1\n",
                                         "$VerdictId PASS\n",
                                         "$Comment c\n",
                                         "$End_BehaviourLine\n",
                                         "$Begin_TestCase\n",
                                         "$TestCaseId TC(x)\n",
                                         "$End_TestCase\n",
                                         "$Begin_Default\n",
                                         "$DefaultId D\n",
                                         "$End_Default\n",
                                         "$TestPurpose\n",
                                         "  purpose text\n",
                                         "$Objective o\n",
                                         "$DefaultsRef D\n",
                                         "untagged\n",
                                         "$Header h\n",
                                         "$End_DynamicPart\n",
                                         "$DynamicPart\n",
                                         "\t$Line [1] " + std::string(90, 'x') + "\n",
                                         "  " + std::string(100, ' ') + "y\n",
                                         "$Comment " + std::string(80, 'z') + "\n",
                                         "$Begin_TestStep\n"};
  // A fixed seed gives the same suites on each run, so a failing round can be repeated.
  std::mt19937 random(20);
  for (int round = 0; round < 200; ++round) {
    std::string suite = "$DynamicPart\n";
    const int lines = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) suite += pool[random() % pool.size()];
    if (round % 2 == 1) suite = kestrafon_test::with_crlf(suite);
    for (std::size_t block : {std::size_t{16}, std::size_t{100}, kestrafon::kReadBlockSize}) {
      SCOPED_TRACE(suite + " in blocks of " + std::to_string(block));
      // The reference result, made with the same block size as the walk below, so that the events
      // asked for are the one difference between the two.
      const kestrafon::Conversion plain = kestrafon::convert_in_memory(suite, {block, 4096});
      std::string listing;
      std::string console;
      // The strings must be declared before the output that writes into them, and both are new for
      // each block size. in_default keeps its initial false.
      events::AskingText asking{
          {kestrafon::sink_to_memory(listing, 4096), kestrafon::console_to_memory(console)}};
      kestrafon::LineReader reader = kestrafon::reader_from_memory(suite, block);
      EXPECT_EQ(kestrafon::convert_dynamic_part(reader, asking), plain.result);
      // The sinks buffer their output, so both must be flushed after the walk and before the
      // comparison; otherwise the last bytes could still be held back.
      kestrafon::flush_sink(asking.text.listing);
      kestrafon::flush_sink(asking.text.console);
      EXPECT_EQ(listing, plain.listing);
      EXPECT_EQ(console, plain.console);
    }
  }
}

// The walk takes the lines of a test in their tree order in a loop of its
// own, for an output that asks for events too. Held to the plain step for
// every line: tests of behaviour lines in that order, with lines dropped,
// swapped and put in between (the lines of free texts, defaults
// references, comments outside a behaviour line, tags that begin with a
// tree tag, indented and long lines, the walk's tags, default tables), LF
// and CR LF, at block sizes that put lines across blocks and read them in
// parts: the same events at the same places.
TEST(WalkEvents, TreeLinesInTheirOrderMakeThePlainStepsEvents) {
  // One behaviour line in its usual order. The list of bare forms below runs parallel to it by
  // index, with an empty string where a line has no bare form; a change to one list needs the same
  // change in the other.
  const std::vector<std::string> order = {
      "$BehaviourLine\n",  "$LabelId L_1\n", "$Line [3] a ! b\n",   "$Cref C_1(2)\n",
      "$VerdictId PASS\n", "$Comment c\n",   "$End_BehaviourLine\n"};
  // The same lines without their texts, where a tag has such a bare line.
  const std::vector<std::string> bare = {
      "", "$LabelId\n", "", "$Cref\n", "$VerdictId\n", "$Comment\n", ""};
  // Some put a free text right before lines of the order.
  const std::vector<std::string> others = {"$LabelId\n",
                                           "$Line [12] deep\n",
                                           "$Cref\n",
                                           "$VerdictId\n",
                                           "$Comment\n",
                                           "$Commentary\n",
                                           "  $Cref C_2\n",
                                           "go on\n",
                                           "  indented text\n",
                                           "$TestPurpose\n",
                                           "$Objective o\n",
                                           "$DefaultsRef D\n",
                                           "$Header h\n",
                                           "$BehaviourLin\n",
                                           "$TestCaseId TC(x)\n",
                                           "$End_TestCase\n",
                                           "$Begin_TestStep\n",
                                           "$Begin_Default\n",
                                           "$DefaultId D\n",
                                           "$End_Default\n",
                                           "$End_DynamicPart\n",
                                           "$DynamicPart\n",
                                           "\t$Line [1] " + std::string(90, 'x') + "\n",
                                           "$Comment " + std::string(80, 'z') + "\n",
                                           "  " + std::string(100, ' ') + "y\n",
                                           "$Objective\n$BehaviourLine\n$LabelId\n  text\n",
                                           "$TestPurpose p\n  text\n$BehaviourLine\n  text\n"};
  std::mt19937 random(31);
  for (int round = 0; round < 300; ++round) {
    // The first tag after the id ends the heading and is used up by it. $TestPurpose takes that
    // part here, so the first $BehaviourLine is not swallowed and the trees start cleanly.
    std::string suite = "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$TestPurpose\n";
    std::vector<std::string> lines;
    const int trees = 1 + static_cast<int>(random() % 10);
    for (int tree = 0; tree < trees; ++tree) {
      for (std::size_t at = 0; at < order.size(); ++at) {
        // One roll decides what happens to a line: 0 drops it, 1 puts a foreign line before it, 2
        // swaps it with the line before, 3 to 7 keep it as it is, and 8 to 13 take its bare form
        // if there is one.
        const unsigned roll = random() % 14;
        if (roll == 0) continue;  // dropped
        // There is no continue here: the tree line still follows the foreign one, in its full
        // form, since a roll of 1 is below 8.
        if (roll == 1) lines.push_back(others[random() % others.size()]);
        // Half of the others bare, as most lines of generated trees are.
        lines.push_back(roll >= 8 && !bare[at].empty() ? bare[at] : order[at]);
        // The size check keeps the index from wrapping below zero on the very first line. The
        // neighbour may belong to the tree before, and an entry of several lines moves as a whole.
        if (roll == 2 && lines.size() >= 2)
          std::swap(lines[lines.size() - 1], lines[lines.size() - 2]);
      }
    }
    for (const std::string& line : lines) suite += line;
    suite += "$End_TestCase\n$End_DynamicPart\n";
    // Done after the lines are joined, so the line ends inside entries of several lines are
    // converted too.
    if (round % 2 == 1) suite = kestrafon_test::with_crlf(suite);
    for (std::size_t block : {std::size_t{16}, std::size_t{100}, kestrafon::kReadBlockSize}) {
      SCOPED_TRACE(suite + " in blocks of " + std::to_string(block));
      for (const kestrafon_test::WalkTwins& twins : kestrafon_test::walk_twins()) {
        SCOPED_TRACE(twins.name);
        // No list of expected records exists for random suites. The plain twin serves as the
        // reference, and any difference in a record's text, place or order fails.
        EXPECT_EQ(kestrafon_test::walk_records(twins.fast, suite, block),
                  kestrafon_test::walk_records(twins.plain, suite, block));
      }
    }
  }
}

}  // namespace
