#include "behaviour_rows.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_reader.h"
#include "listing_output.h"
#include "sink.h"

namespace {

using kestrafon::RowState;

// Feeds the lines one by one to the behaviour-row handling, as the walk does
// inside a test, and returns what the listing got.
std::string rows_of(const std::vector<std::string>& lines, RowState& state) {
  std::string listing;
  std::string console;
  kestrafon::ListingOutput out = {kestrafon::sink_to_memory(listing, 64),
                                  kestrafon::console_to_memory(console)};
  for (const std::string& text : lines) {
    // With the zero bytes behind it that every line of the reader has.
    const std::string padded = text + std::string(kestrafon::kBlockPadding, '\0');
    const std::string_view line(padded.data(), text.size());
    kestrafon::take_row_line_plain(state, line, kestrafon::tag_view(line), nullptr, out);
  }
  kestrafon::flush_sink(out.listing);
  kestrafon::flush_sink(out.console);
  EXPECT_EQ(console, "");
  return listing;
}

// The blanks in front of a line the reader handed out, skipped 16 at a
// time, leave the view tag_view leaves: runs of spaces and tabs of every
// length up to three blocks, before a tag, a text, the line's LF or a NUL
// that ends its text, and before the end of the view with padding behind.
TEST(Tags, TagViewOfALineIsThePlainOne) {
  const char* const ends[] = {"$Line [1] x\n", "text\n", "\n", "", "x", "\r\n"};
  for (std::size_t blanks = 0; blanks <= 50; ++blanks) {
    for (const char* end : ends) {
      for (unsigned pattern : {0u, 1u, 5u, 0xffffffffu}) {
        std::string line;
        for (std::size_t i = 0; i < blanks; ++i) line += (pattern >> (i % 32)) & 1 ? '\t' : ' ';
        line += end;
        const std::string padded = line + std::string(kestrafon::kBlockPadding, '\0');
        const std::string_view view(padded.data(), line.size());
        const std::string_view fast = kestrafon::tag_view_of_line(view);
        ASSERT_EQ(fast.data(), kestrafon::tag_view(view).data()) << blanks << " " << end;
        ASSERT_EQ(fast.size(), kestrafon::tag_view(view).size()) << blanks << " " << end;
      }
    }
  }
}

// The word compares of the tags give the kinds of has_tag: every tag whole,
// cut short before each of its characters (at a line break, a NUL, the end
// of the line), with one character changed, and after blanks.
TEST(BehaviourRows, FastTagTestsAreThePlainOnes) {
  const char* tags[] = {"$BehaviourLine",
                        "$LabelId",
                        "$Header",
                        "$End_BehaviourLine",
                        "$Line",
                        "$VerdictId",
                        "$Cref",
                        "$Comment",
                        "$End_TestCase",
                        "$Lines",
                        "$L",
                        "$",
                        "x",
                        ""};
  std::vector<std::string> texts;
  for (std::string tag : tags) {
    for (std::size_t cut = 0; cut <= tag.size(); ++cut) {
      for (const char* end : {"", "\n", " text\n"}) texts.push_back(tag.substr(0, cut) + end);
      if (cut < tag.size()) {
        std::string changed = tag;
        changed[cut] = static_cast<char>(changed[cut] ^ 0x20);
        texts.push_back(changed + "\n");
      }
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Behind the view: zeros, as behind the reader's lines, or what a NUL
    // cut off (the NUL and more of a tag).
    for (const std::string& behind :
         {std::string(64, '\0'), std::string(1, '\0') + "ehaviourLine" + std::string(64, 'x')}) {
      const std::string padded = text + behind;
      const std::string_view t(padded.data(), text.size());
      EXPECT_EQ(kestrafon::row_tag_fast(t), kestrafon::row_tag_plain(t));
    }
  }
}

// take_tree_line_fast, the walk's first step for a line in a test, does what
// the plain in-test handling does with every line it takes (the same rows
// and the same state, with a statement open or not and a label kept or
// not), and never calls a line that wrote a silent one; every line it
// leaves is one of the walk's own or no tag of the rows'.
TEST(BehaviourRows, TreeLinesAreThePlainOnes) {
  const char* tags[] = {"$BehaviourLine",
                        "$LabelId",
                        "$Header",
                        "$End_BehaviourLine",
                        "$Line [3] x",
                        "$Line [12] y",
                        "$Line",
                        "$VerdictId PASS",
                        "$VerdictId",
                        "$Cref C_1(2)",
                        "$Cref",
                        "$Comment",
                        "$Comment note",
                        "$End_TestCase",
                        "$TestCaseId",
                        "$End_DynamicPart",
                        "$LabelId L_longer_label",
                        "$Lines",
                        "$C",
                        "$",
                        "x"};
  for (std::string tag : tags) {
    for (std::size_t cut = 0; cut <= tag.size(); ++cut) {
      for (const char* end : {"", "\n"}) {
        for (const char* before : {"", "  "}) {
          const std::string text = before + tag.substr(0, cut) + end;
          for (int start = 0; start < 4; ++start) {
            SCOPED_TRACE(text + " from state " + std::to_string(start));
            RowState fast;
            fast.statement_open = (start & 1) != 0;
            fast.has_label = (start & 2) != 0;
            if (fast.has_label) fast.label = "L_kept_long";
            fast.indent_level = 2;
            fast.statement_number = 41;
            RowState plain = fast;
            const std::string padded =
                text + std::string(1, '\0') + "ehaviourLine" + std::string(64, '\0');
            const std::string_view line(padded.data(), text.size());
            const std::string_view t = kestrafon::tag_view(line);
            std::string fast_listing;
            std::string console;
            kestrafon::ListingOutput out = {kestrafon::sink_to_memory(fast_listing, 64),
                                            kestrafon::console_to_memory(console)};
            const kestrafon::TreeLine done = kestrafon::take_tree_line_fast(fast, line, t, out);
            kestrafon::flush_sink(out.listing);
            if (done == kestrafon::TreeLine::other) {
              EXPECT_EQ(fast_listing, "");
              EXPECT_TRUE(kestrafon::row_tag_plain(t) == kestrafon::Tag::header ||
                          kestrafon::row_tag_plain(t) == kestrafon::Tag::none);
              EXPECT_FALSE(kestrafon::has_tag(t, "$Comment"));
              continue;
            }
            const std::string plain_listing = rows_of({text}, plain);
            EXPECT_EQ(fast_listing, plain_listing);
            // A line that wrote must be followed by the test for a failed write.
            if (!plain_listing.empty()) {
              EXPECT_EQ(done, kestrafon::TreeLine::written);
            }
            EXPECT_EQ(fast.statement_open, plain.statement_open);
            EXPECT_EQ(fast.has_label, plain.has_label);
            EXPECT_EQ(fast.label, plain.label);
            EXPECT_EQ(fast.indent_level, plain.indent_level);
            EXPECT_EQ(fast.statement_number, plain.statement_number);
          }
        }
      }
    }
  }
}

// take_bare_line, which passes a bare line over unread, does what reading
// the line and take_row_line_plain do, from every state, and takes every
// bare line but a "$Comment" that continues a statement; any other line at
// the cursor (cut short, longer, with CR LF, indented, ended by a NUL or the
// input's end) it leaves as it was, cursor and all.
TEST(BehaviourRows, BareLinesAreThePlainOnes) {
  using kestrafon::Tag;
  const auto take = [](RowState& rows, kestrafon::LineCursor& cursor, Tag tag,
                       kestrafon::ListingOutput& out) {
    switch (tag) {
      case Tag::behaviour_line:
        return kestrafon::take_bare_line<Tag::behaviour_line>(rows, cursor, out);
      case Tag::label:
        return kestrafon::take_bare_line<Tag::label>(rows, cursor, out);
      case Tag::end_behaviour_line:
        return kestrafon::take_bare_line<Tag::end_behaviour_line>(rows, cursor, out);
      case Tag::verdict:
        return kestrafon::take_bare_line<Tag::verdict>(rows, cursor, out);
      case Tag::constraint:
        return kestrafon::take_bare_line<Tag::constraint>(rows, cursor, out);
      default:
        return kestrafon::take_bare_line<Tag::comment>(rows, cursor, out);
    }
  };
  int taken = 0;
  for (const kestrafon::TagRow& row : kestrafon::kTagTable) {
    if (row.bare.empty()) continue;
    const std::string bare(row.bare);
    const std::string cut = bare.substr(0, bare.size() - 1);
    for (const std::string& text :
         {bare + "\n", bare + "\r\n", bare + "x\n", bare + " \n",
          bare + std::string(1, '\0') + "\n", cut + "\n", " " + bare + "\n", bare}) {
      for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(text + " from state " + std::to_string(start));
        RowState fast;
        fast.statement_open = (start & 1) != 0;
        fast.has_label = (start & 2) != 0;
        if (fast.has_label) fast.label = "L_kept_long";
        fast.statement_number = 41;
        RowState plain = fast;
        const std::string input = "x\n" + text;
        kestrafon::LineReader reader = kestrafon::reader_from_memory(input);
        std::string_view first;
        ASSERT_EQ(kestrafon::read_line(reader, first), kestrafon::ReadStatus::line);
        const kestrafon::LineCursor before = reader.cursor;
        std::string fast_listing;
        std::string console;
        kestrafon::ListingOutput out = {kestrafon::sink_to_memory(fast_listing, 64),
                                        kestrafon::console_to_memory(console)};
        const bool passed = take(fast, reader.cursor, row.tag, out);
        kestrafon::flush_sink(out.listing);
        EXPECT_EQ(fast_listing, "");
        const bool expected =
            text == bare + "\n" && (row.tag != Tag::comment || !plain.statement_open);
        ASSERT_EQ(passed, expected);
        if (!passed) {
          EXPECT_EQ(reader.cursor.pos, before.pos);
          EXPECT_EQ(reader.cursor.specials, before.specials);
          EXPECT_EQ(fast.statement_open, plain.statement_open);
          EXPECT_EQ(fast.has_label, plain.has_label);
          continue;
        }
        ++taken;
        EXPECT_EQ(rows_of({text}, plain), "");
        std::string_view next;
        EXPECT_EQ(kestrafon::read_line<false>(reader.cursor, reader, next),
                  kestrafon::ReadStatus::end);
        EXPECT_EQ(fast.statement_open, plain.statement_open);
        EXPECT_EQ(fast.has_label, plain.has_label);
        EXPECT_EQ(fast.label, plain.label);
        EXPECT_EQ(fast.statement_number, plain.statement_number);
      }
    }
  }
  EXPECT_EQ(taken, 6 * 4 - 2);
}

// take_bare_run, which passes the run of bare lines "$End_BehaviourLine",
// "$BehaviourLine", "$LabelId" over at once, does what reading the three
// lines and take_row_line_plain do, from every state; the same bytes with
// any one line changed (cut short, longer, CR LF, indented, a NUL, the
// input's end) it leaves as they were, cursor and all.
TEST(BehaviourRows, BareRunsAreThePlainLines) {
  using kestrafon::Tag;
  const std::string run = "$End_BehaviourLine\n$BehaviourLine\n$LabelId\n";
  ASSERT_EQ(std::string(kestrafon::kBareRun<Tag::end_behaviour_line>.text,
                        kestrafon::kBareRun<Tag::end_behaviour_line>.size),
            run);
  std::vector<std::string> texts = {run, run + "$Line [1] x\n", run.substr(0, run.size() - 1)};
  for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{18}, std::size_t{19},
                         std::size_t{33}, std::size_t{41}, std::size_t{42}}) {
    for (const char* change : {"\r", "x", " ", "\0"}) {
      texts.push_back(run.substr(0, at) + std::string(change, 1) + run.substr(at));
    }
    texts.push_back(run.substr(0, at) + run.substr(at + 1));
  }
  for (const std::string& text : texts) {
    for (int start = 0; start < 4; ++start) {
      SCOPED_TRACE(text + " from state " + std::to_string(start));
      RowState fast;
      fast.statement_open = (start & 1) != 0;
      fast.has_label = (start & 2) != 0;
      if (fast.has_label) fast.label = "L_kept_long";
      RowState plain = fast;
      const std::string input = "x\n" + text;
      kestrafon::LineReader reader = kestrafon::reader_from_memory(input);
      std::string_view first;
      ASSERT_EQ(kestrafon::read_line(reader, first), kestrafon::ReadStatus::line);
      const kestrafon::LineCursor before = reader.cursor;
      std::string fast_listing;
      std::string console;
      kestrafon::ListingOutput out = {kestrafon::sink_to_memory(fast_listing, 64),
                                      kestrafon::console_to_memory(console)};
      const bool passed =
          kestrafon::take_bare_run<Tag::end_behaviour_line>(fast, reader.cursor, out);
      kestrafon::flush_sink(out.listing);
      EXPECT_EQ(fast_listing, "");
      ASSERT_EQ(passed, text.compare(0, run.size(), run) == 0);
      if (!passed) {
        EXPECT_EQ(reader.cursor.pos, before.pos);
        EXPECT_EQ(reader.cursor.specials, before.specials);
        EXPECT_EQ(fast.statement_open, plain.statement_open);
        EXPECT_EQ(fast.has_label, plain.has_label);
        continue;
      }
      EXPECT_EQ(rows_of({"$End_BehaviourLine\n", "$BehaviourLine\n", "$LabelId\n"}, plain), "");
      // The cursor stands where reading the three lines leaves it.
      kestrafon::LineReader read = kestrafon::reader_from_memory(input);
      std::string_view line;
      for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kestrafon::read_line(read, line), kestrafon::ReadStatus::line);
      EXPECT_EQ(reader.cursor.pos, read.cursor.pos);
      std::string_view next;
      EXPECT_EQ(kestrafon::read_line<false>(reader.cursor, reader, next),
                kestrafon::read_line(read, line));
      EXPECT_EQ(next, line);
      EXPECT_EQ(fast.statement_open, plain.statement_open);
      EXPECT_EQ(fast.has_label, plain.has_label);
      EXPECT_EQ(fast.label, plain.label);
    }
  }
}

// "$Line [N]" and "$Line [NN]" read from fixed places give the level and the
// text of the plain rule, and every other form falls back to it.
TEST(BehaviourRows, FastStatementLinesAreThePlainOnes) {
  const char* lines[] = {
      "$Line [0] a",      "$Line [7]",         "$Line [12] PCO ! X", "$Line [99]]x", "$Line [05] a",
      "$Line [100] deep", "$Line [1234567] x", "$Line [ 2 ] a",      "$Line [-1] a", "$Line [] a",
      "$Line [1",         "$Line [12",         "$Line 3] a",         "$Line",        "$Lines [4] x",
      "$Line\t[3] x",     "$Line [3x] y",      "$Line [1]"};
  for (std::string base : lines) {
    for (std::size_t cut = 5; cut <= base.size(); ++cut) {
      for (const char* end : {"\n", ""}) {
        const std::string text = base.substr(0, cut) + end;
        SCOPED_TRACE(text);
        for (const char* before : {"", "  \t"}) {
          const std::string padded =
              before + text + std::string(1, '\0') + "5] NOT" + std::string(64, '\0');
          const std::string_view line(padded.data(), std::string(before).size() + text.size());
          const std::string_view tagged = kestrafon::tag_view(line);
          RowState fast;
          RowState plain;
          const std::string_view fast_text = kestrafon::start_statement_fast(fast, line, tagged);
          const std::string_view plain_text = kestrafon::start_statement(plain, line, tagged);
          EXPECT_EQ(fast_text, plain_text);
          EXPECT_EQ(fast.indent_level, plain.indent_level);
          EXPECT_EQ(fast.statement_number, plain.statement_number);
          EXPECT_EQ(fast.statement_open, plain.statement_open);
        }
      }
    }
  }
}

struct RowCase {
  const char* name;
  std::vector<std::string> lines;
  std::string listing;
};

TEST(BehaviourRows, LinesBecomeRows) {
  const RowCase cases[] = {
      {"statement row with label, constraint and no verdict",
       {"$BehaviourLine\n", "$LabelId L1\n", "$Line [0] PCO1 ! CONNECTreq\n", "$Cref C_Conn\n",
        "$VerdictId\n", "$End_BehaviourLine\n"},
       "\r\n   1 L1         < PCO1 ! CONNECTreq    >Cref> C_Conn"},
      {"empty label, no constraint, a verdict",
       {"$BehaviourLine\n", "$LabelId\n", "$Line [1] PCO1 ? CONNECTconf\n", "$Cref\n",
        "$VerdictId PASS\n", "$End_BehaviourLine\n"},
       "\r\n   1            <\t PCO1 ? CONNECTconf             >>> PASS"},
      {"levels: [3] three tabs, [ 2 ] two, [-1] and [] none",
       {"$Line [3] a\n", "$Line [ 2 ] b\n", "$Line [-1] c\n", "$Line [] d\n", "$Line [12] e\n"},
       "\r\n   1            <\t\t\t a\r\n   2            <\t\t b\r\n   3            < c"
       "\r\n   4            < d\r\n   5            <" +
           std::string(12, '\t') + " e"},
      {"a ] inside the statement text is kept",
       {"$Line [1] x := a[2] + b]\n"},
       "\r\n   1            <\t x := a[2] + b]"},
      {"nothing after the brackets", {"$Line [2]\n"}, "\r\n   1            <\t\t"},
      {"a label longer than ten characters is written whole",
       {"$BehaviourLine\n", "$LabelId LABEL_LONGER_THAN_TEN\n", "$Line [0] x\n"},
       "\r\n   1 LABEL_LONGER_THAN_TEN < x"},
      {"two lines in one behaviour line share the label",
       {"$BehaviourLine\n", "$LabelId L9\n", "$Line [0] a\n", "$Line [0] b\n"},
       "\r\n   1 L9         < a\r\n   2 L9         < b"},
      // A label line with nothing after the separator empties the label.
      {"label line with only a separator",
       {"$LabelId X\n", "$LabelId \n", "$Line [0] a\n"},
       "\r\n   1            < a"},
      {"bare label line keeps the earlier label",
       {"$LabelId KEEP\n", "$LabelId\n", "$Line [0] a\n"},
       "\r\n   1 KEEP       < a"},
      {"continuation rows come between the statement and its constraint",
       {"$Line [2] PCO ! X(\n", "  a := 1,\n", "\n", "  b := 2)\n", "$Cref C\n", "after\n",
        "$VerdictId FAIL\n"},
       "\r\n   1            <\t\t PCO ! X(\r\n--cntd            \t\t  a := 1,"
       "\r\n--cntd            \t\t\r\n--cntd            \t\t  b := 2)    >Cref> C"
       "             >>> FAIL"},
      {"an unknown tag inside a statement is a continuation, tag included",
       {"$Line [0] a\n", "$Comment why\n", "$End_BehaviourLine\n", "$Comment gone\n"},
       "\r\n   1            < a\r\n--cntd            $Comment why"},
      {"a line with a NUL first is an empty continuation",
       {"$Line [1] a\n", ""},
       "\r\n   1            <\t a\r\n--cntd            \t"},
      {"a header row moves the annotations to the line after it",
       {"$Line [0] a\n", "$Header Default D\n", "$Cref C\n"},
       "\r\n   1            < a\r\n\r\nDefault D\r\n    >Cref> C"},
      {"a header row keeps the statement open",
       {"$Line [0] a\n", "$Header Default D\n", "more\n", "$Cref C\n"},
       "\r\n   1            < a\r\n\r\nDefault D\r\n\r\n--cntd            more    >Cref> C"},
      {"short header line", {"$Header\n", "$Header \n"}, "\r\n\r\n\r\n\r\n\r\n"},
      {"a label line inside a statement does not end it",
       {"$Line [0] a\n", "$LabelId L2\n", "more\n", "$Line [0] b\n"},
       "\r\n   1            < a\r\n--cntd            more\r\n   2 L2         < b"},
      {"untagged lines outside a statement are dropped", {"stray\n", "$Cref\n", "x\n"}, ""},
      // Verdicts of one letter are the short forms P, F and I.
      {"one-letter verdict is written", {"$VerdictId P\n"}, "             >>> P"},
      {"verdict line with only a separator writes nothing", {"$VerdictId \n", "$VerdictId\n"}, ""},
      {"one-letter constraint is written", {"$Cref X\n"}, "    >Cref> X"},
      {"constraint line with only a separator writes nothing", {"$Cref \n", "$Cref\n"}, ""},
      // Only a line break is stripped: a last line without one keeps its end.
      {"lines without a line break keep every character",
       {"$LabelId AB", "$Line [0] xyz", "$Cref Cz", "$VerdictId PASS"},
       "\r\n   1 AB         < xyz    >Cref> Cz             >>> PASS"},
      {"a lone CR at the end is an ordinary character",
       {"$Line [0] x\r\n", "$Cref C\r\n"},
       "\r\n   1            < x\r    >Cref> C\r"},
      // Tags may be indented; offsets count from the "$", continuation rows
      // keep their blanks.
      {"indented tags",
       {"  $BehaviourLine\n", "  \t$LabelId L1\n", "    $Line [1] a\n", "      cont\n",
        "    $Cref C\n", "\t$VerdictId P\n", "  $End_BehaviourLine\n"},
       "\r\n   1 L1         <\t a\r\n--cntd            \t      cont    >Cref> C"
       "             >>> P"},
      {"$Lines also carries the $Line tag", {"$Lines [1] x\n"}, "\r\n   1            <\t x"},
      {"no [ before the first ]: level 0, text after it",
       {"$Line 4] x\n"},
       "\r\n   1            < x"},
      {"no ] at all: level 0, the line after the tag",
       {"$Line [3 x\n"},
       "\r\n   1            < [3 x"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    RowState state;
    EXPECT_EQ(rows_of(c.lines, state), c.listing);
  }
}

// An open statement stays open into the next test, and its level is used for
// continuation rows there.
TEST(BehaviourRows, OpenStatementCarriesIntoTheNextTest) {
  RowState state;
  rows_of({"$Line [2] a\n"}, state);
  state.statement_number = 0;  // what the next test's begin tag does
  EXPECT_EQ(rows_of({"later\n", "$Line [0] b\n"}, state),
            "\r\n--cntd            \t\tlater\r\n   1            < b");
}

struct LevelCase {
  const char* line;
  int level;
};

TEST(BehaviourRows, IndentationLevelIsReadLikeAtoi) {
  const LevelCase cases[] = {
      {"$Line [0] x", 0},
      {"$Line [7] x", 7},
      {"$Line [ \t\v\f\r\n+4 ] x", 4},
      {"$Line [-3] x", -3},
      {"$Line [5abc] x", 5},
      {"$Line [abc] x", 0},
      {"$Line [] x", 0},
      {"$Line [1][2] x", 1},  // the first "]" closes the number
      {"$Line [[9] x", 9},    // the last "[" before it opens it
      {"$Line x] [4]", 0},    // no "[" before the first "]"
      {"$Line [4", 0},        // no "]" at all
      {"$Line [2147483647] x", INT_MAX},
      {"$Line [99999999999999999999] x", INT_MAX},  // saturates, not undefined
      {"$Line [-2147483648] x", INT_MIN},
      {"$Line [-99999999999999999999] x", INT_MIN},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(kestrafon::indentation_level(c.line), c.level);
  }
}

TEST(BehaviourRows, StatementNumbersDoNotOverflow) {
  RowState state;
  state.statement_number = 99999;
  EXPECT_EQ(rows_of({"$Line [0] x\n"}, state), "\r\n100000            < x");
  state.statement_number = INT_MAX;
  rows_of({"$Line [0] x\n"}, state);
  EXPECT_EQ(state.statement_number, static_cast<std::int64_t>(INT_MAX) + 1);
}

}  // namespace
