// The tags the walk knows, in one table, and the helpers that look at the
// tag of one line. The walk (scanner.h) and the rows (behaviour_rows.h)
// take every tag's text, compared length, handler, what is kept of its line
// and its place in the order trees are written in from kTagTable; the plain
// classifier reads the table row by row, and the fast classifiers of the
// rows compare the words made from the same rows.
//
// A new tag is one row here and one action where its handler is: see
// CONTRIBUTING.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "byte_masks.h"

namespace kestrafon {

// The line from its first character that is not a space or a tab on, so that
// tags indented with blanks are found and their offsets count from the "$".
inline std::string_view tag_view(std::string_view line) {
  // One compare for most lines: a space, a tab and every byte below them.
  if (line.empty() || static_cast<unsigned char>(line[0]) > ' ') return line;
  const char* p = line.data();
  const char* end = line.data() + line.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// tag_view for a line the reader handed out, which has kBlockPadding
// (line_reader.h) readable bytes behind it and ends in a byte that is no
// blank (its LF, or the NUL or zero byte behind its text): the blanks in
// front are skipped 16 at a time by a mask of them, where tag_view takes
// one byte after the other (the indented continuation lines and the
// overview lines of a suite have a dozen blanks and more). Held to tag_view
// by the tests.
inline std::string_view tag_view_of_line(std::string_view line) {
  const char* p = line.data();
  if (static_cast<unsigned char>(p[0]) > ' ') return line;
  const masks::Bytes16 space = masks::splat(' ');
  const masks::Bytes16 tab = masks::splat('\t');
  std::size_t at = 0;
  for (;;) {
    const masks::Bytes16 bytes = masks::load16(p + at);
    const unsigned blanks =
        masks::movemask(masks::or_bytes(masks::equal(bytes, space), masks::equal(bytes, tab)));
    if (blanks != 0xffff) {
      at += lowest_bit(~blanks);
      break;
    }
    at += 16;
  }
  return line.substr(at < line.size() ? at : line.size());
}

// True when `text` begins with `tag` (given with as many characters as are
// compared, such as "$LabelI").
inline bool has_tag(std::string_view text, std::string_view tag) {
  return text.size() >= tag.size() && text.compare(0, tag.size(), tag) == 0;
}

// Tags compared eight bytes at a time. Every line the reader hands out has
// kBlockPadding (line_reader.h) readable bytes behind its view, and the
// byte at its end (its LF, or the NUL, Ctrl-Z or zero byte behind its text) is no character of
// any tag, so a compare that runs past a short line fails there, as has_tag
// does by its length test. The words are little-endian (byte_masks.h).

// A tag as up to three words and the masks of its bytes in them.
struct TagWords {
  std::uint64_t word[3] = {0, 0, 0};
  std::uint64_t mask[3] = {0, 0, 0};
  std::size_t words = 0;
};

constexpr TagWords tag_words(std::string_view tag) {
  TagWords words;
  for (std::size_t i = 0; i < tag.size() && i < 24; ++i) {
    words.word[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(tag[i]))
                         << (8 * (i % 8));
    words.mask[i / 8] |= std::uint64_t{0xff} << (8 * (i % 8));
  }
  words.words = (tag.size() + 7) / 8;
  return words;
}

// The character after the "$" of a tagged line, or 0 for an untagged one:
// most lines are settled by it without comparing any tag.
inline char tag_letter(std::string_view t) {
  return t.size() > 1 && t[0] == '$' ? t[1] : '\0';
}

// The letter after "$End_" of an end tag, which tells the end tags apart
// ("$End_DynamicPart", "$End_TestCase", "$End_BehaviourLine", ...).
inline char end_tag_letter(std::string_view t) {
  return t.size() > 5 ? t[5] : '\0';
}

// The line without its line break; a line without one keeps every character.
inline std::string_view strip_line_break(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// Every tag the walk or the rows tell apart, in the order of kTagTable.
enum class Tag : unsigned char {
  behaviour_line,
  label,
  header,
  end_behaviour_line,
  statement,
  verdict,
  constraint,
  comment,
  dynamic_part,
  end_dynamic_part,
  begin_test_case,
  begin_test_step,
  test_case_id,
  test_step_id,
  end_test_case,
  end_test_step,
  none,  // no tag of the table: any other line
};

// Who handles a line of the tag inside a test.
enum class TagHandler : unsigned char {
  rows,  // the behaviour rows (behaviour_rows.h), one action per tag
  walk,  // the walk itself (scanner.h)
};

// What a line of the tag keeps of its text inside a test, beyond the tag:
// whether a line read in parts must be read whole (see keeps_whole_line).
enum class TagKeeps : unsigned char {
  nothing,
  text,
  when_open,  // what any other line keeps: all of it while a statement is open
};

struct TagRow {
  std::string_view text;  // the characters compared, such as "$LabelI"
  int tree_order;         // its place among the lines of one behaviour line, or -1
  Tag tag;
  TagHandler handler;
  TagKeeps keeps;
  // The whole text of the tag's bare line, such as "$LabelId": the tag
  // alone at column 0, then LF. Such a line only changes the rows' state,
  // and two thirds of a tree's lines are bare. Empty for the other tags.
  std::string_view bare;
};

// The plain rule tries the rows from the top; no tag is the start of
// another one that it compares. "$Comment" is no tag of the rows' or the
// walk's in the listing: its action is that of any other line, and it
// stands here for its place in the tree order. The walk's begin tags and
// "$DynamicPart" act only outside a test: inside one they are any line.
constexpr TagRow kTagTable[] = {
    // text compared, tree order, tag, handler, what its line keeps in a test, bare line
    {"$BehaviourLine", 0, Tag::behaviour_line, TagHandler::rows, TagKeeps::nothing,
     "$BehaviourLine"},
    {"$LabelI", 1, Tag::label, TagHandler::rows, TagKeeps::text, "$LabelId"},
    {"$Header", -1, Tag::header, TagHandler::rows, TagKeeps::text, ""},
    {"$End_BehaviourLine", 6, Tag::end_behaviour_line, TagHandler::rows, TagKeeps::nothing,
     "$End_BehaviourLine"},
    {"$Line", 2, Tag::statement, TagHandler::rows, TagKeeps::text, ""},
    {"$VerdictId", 4, Tag::verdict, TagHandler::rows, TagKeeps::text, "$VerdictId"},
    {"$Cref", 3, Tag::constraint, TagHandler::rows, TagKeeps::text, "$Cref"},
    {"$Comment", 5, Tag::comment, TagHandler::rows, TagKeeps::when_open, "$Comment"},
    {"$DynamicPart", -1, Tag::dynamic_part, TagHandler::walk, TagKeeps::when_open, ""},
    {"$End_DynamicPart", -1, Tag::end_dynamic_part, TagHandler::walk, TagKeeps::nothing, ""},
    {"$Begin_TestCase", -1, Tag::begin_test_case, TagHandler::walk, TagKeeps::when_open, ""},
    {"$Begin_TestStep", -1, Tag::begin_test_step, TagHandler::walk, TagKeeps::when_open, ""},
    {"$TestCaseId", -1, Tag::test_case_id, TagHandler::walk, TagKeeps::text, ""},
    {"$TestStepId", -1, Tag::test_step_id, TagHandler::walk, TagKeeps::text, ""},
    {"$End_TestCase", -1, Tag::end_test_case, TagHandler::walk, TagKeeps::nothing, ""},
    {"$End_TestStep", -1, Tag::end_test_step, TagHandler::walk, TagKeeps::nothing, ""},
};

constexpr std::size_t kTagCount = sizeof kTagTable / sizeof kTagTable[0];

constexpr const TagRow& tag_row(Tag tag) {
  return kTagTable[static_cast<std::size_t>(tag)];
}

constexpr bool table_in_tag_order() {
  for (std::size_t i = 0; i < kTagCount; ++i) {
    if (static_cast<std::size_t>(kTagTable[i].tag) != i) return false;
    if (kTagTable[i].text.size() > 24) return false;  // three words at most
    // A bare line is the tag's own line, of three words at most with its LF.
    const TagRow& row = kTagTable[i];
    if (!row.bare.empty() && (row.bare.size() > 23 || row.handler != TagHandler::rows ||
                              row.bare.substr(0, row.text.size()) != row.text))
      return false;
  }
  return kTagCount == static_cast<std::size_t>(Tag::none);
}
static_assert(
    table_in_tag_order(),
    "kTagTable holds every Tag once, in the order of the enum, each of at most 24 characters, "
    "and bare lines only of the rows' tags, each beginning with its tag");

// The plain rule: the first row of the table whose text begins the line's
// tag_view, of the rows handled by `handler`, or Tag::none.
inline Tag tag_of_plain(std::string_view t, TagHandler handler) {
  for (const TagRow& row : kTagTable) {
    if (row.handler == handler && has_tag(t, row.text)) return row.tag;
  }
  return Tag::none;
}

// The same over every row: the tag of a line as the walk sees it in a test.
inline Tag tag_of_plain(std::string_view t) {
  Tag tag = tag_of_plain(t, TagHandler::rows);
  return tag != Tag::none ? tag : tag_of_plain(t, TagHandler::walk);
}

// Whether a line of the tag keeps more than its tag inside a test, with a
// statement open or not (Tag::none: any other line).
constexpr bool tag_keeps_text(Tag tag, bool statement_open) {
  TagKeeps keeps = tag == Tag::none ? TagKeeps::when_open : tag_row(tag).keeps;
  return keeps == TagKeeps::text || (keeps == TagKeeps::when_open && statement_open);
}

// The words of every row's text, for the fast compares.
struct TagWordTable {
  TagWords words[kTagCount];
};
constexpr TagWordTable make_tag_words() {
  TagWordTable table = {};
  for (std::size_t i = 0; i < kTagCount; ++i) table.words[i] = tag_words(kTagTable[i].text);
  return table;
}
constexpr TagWordTable kTagWords = make_tag_words();

// has_tag for a line handed out by the reader (see TagWords) and a tag of
// the table, in one to three word compares: the tag is a constant, so its
// words are too.
template <Tag kTag>
inline bool starts_with(std::string_view text) {
  constexpr TagWords kWords = kTagWords.words[static_cast<std::size_t>(kTag)];
  const char* p = text.data();
  for (std::size_t i = 0; i < kWords.words; ++i) {
    if (((load8(p + 8 * i) ^ kWords.word[i]) & kWords.mask[i]) != 0) return false;
  }
  return true;
}

template <Tag kTag>
constexpr bool kHasBareLine = !tag_row(kTag).bare.empty();

// The little-endian word of `size` bytes at `at` of kTag's bare line and
// its LF.
template <Tag kTag>
constexpr std::uint64_t bare_line_word(std::size_t at, std::size_t size) {
  constexpr std::string_view kBare = tag_row(kTag).bare;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = at + i < kBare.size() ? kBare[at + i] : '\n';
    word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
  }
  return word;
}

// Whether the bytes at `p` (a line's start in the reader's block, with its
// padding behind) are kTag's bare line and its LF: two or three exact
// compares of words that may overlap, every byte compared being the
// line's, so a CR, a NUL or the padding's zero before the LF fails.
template <Tag kTag>
inline bool is_bare_line(const char* p) {
  static_assert(kHasBareLine<kTag>, "a tag with a bare line");
  constexpr std::size_t kSize = tag_row(kTag).bare.size() + 1;
  static_assert(kSize >= 4 && kSize <= 24, "two or three words");
  if constexpr (kSize < 8) {
    return load4(p) == bare_line_word<kTag>(0, 4) &&
           load4(p + kSize - 4) == bare_line_word<kTag>(kSize - 4, 4);
  } else if constexpr (kSize <= 16) {
    return load8(p) == bare_line_word<kTag>(0, 8) &&
           load8(p + kSize - 8) == bare_line_word<kTag>(kSize - 8, 8);
  } else {
    return load8(p) == bare_line_word<kTag>(0, 8) && load8(p + 8) == bare_line_word<kTag>(8, 8) &&
           load8(p + kSize - 8) == bare_line_word<kTag>(kSize - 8, 8);
  }
}

// The tags of the tree order, in that order.
struct TreeOrder {
  Tag tags[kTagCount];
  std::size_t size = 0;
};
constexpr TreeOrder make_tree_order() {
  TreeOrder order = {};
  for (int place = 0;; ++place) {
    bool found = false;
    for (const TagRow& row : kTagTable) {
      if (row.tree_order == place) {
        order.tags[order.size++] = row.tag;
        found = true;
      }
    }
    if (!found) return order;
  }
}
constexpr TreeOrder kTreeOrder = make_tree_order();

// The I-th tag of the tree order after kTag's place (I from 0), round from
// its end to its start, as trees are written one behaviour line after the
// other.
template <Tag kTag>
constexpr Tag tree_order_after(std::size_t i) {
  return kTreeOrder
      .tags[(static_cast<std::size_t>(tag_row(kTag).tree_order) + i) % kTreeOrder.size];
}

// The run of bare lines from kTag's on that trees write one after the
// other, as far as the bare label line before the statement, at most 64
// bytes: their texts with their LFs. "$Comment" may stand only after the
// first, as its bare line only changes the state when no statement is open,
// which the lines before it close. Every bare tag but "$LabelId" (its run
// is that line alone) begins one of two lines or more.
struct BareRun {
  char text[64] = {};
  std::size_t size = 0;
  std::size_t lines = 0;
};

template <Tag kTag>
constexpr BareRun make_bare_run() {
  BareRun run;
  for (std::size_t i = 0; i < kTreeOrder.size; ++i) {
    const Tag tag = tree_order_after<kTag>(i);
    const std::string_view bare = tag_row(tag).bare;
    if (bare.empty() || run.size + bare.size() + 1 > 64 || (i > 0 && tag == kTag)) break;
    if (i > 0 && tree_order_after<kTag>(i - 1) == Tag::label) break;
    for (char c : bare) run.text[run.size++] = c;
    run.text[run.size++] = '\n';
    ++run.lines;
  }
  return run;
}

template <Tag kTag>
constexpr BareRun kBareRun = make_bare_run<kTag>();

// The place of the I-th block of 16 bytes compared of a run of `size`
// bytes: every 16 bytes, the last one ending with the run (it may overlap
// the one before it).
constexpr std::size_t bare_run_at(std::size_t i, std::size_t size) {
  return 16 * i + 16 <= size ? 16 * i : size - 16;
}

// The compare of the block at bare_run_at(i) of the run with the bytes at `p`.
template <Tag kTag>
inline masks::Bytes16 bare_run_block(const char* p, std::size_t i) {
  const std::size_t at = bare_run_at(i, kBareRun<kTag>.size);
  return masks::equal(masks::load16(p + at), masks::load16(kBareRun<kTag>.text + at));
}

// The first block's compare combined with those of the blocks I + 1.
template <Tag kTag, std::size_t... I>
inline bool is_bare_run(const char* p, std::index_sequence<I...>) {
  masks::Bytes16 same = bare_run_block<kTag>(p, 0);
  ((same = masks::and_bytes(same, bare_run_block<kTag>(p, I + 1))), ...);
  return masks::movemask(same) == 0xffff;
}

// Whether the bytes at `p` (a line's start in the reader's block, with its
// padding behind) are kTag's run of bare lines: blocks of 16 bytes, each
// wholly the run's, compared at once and their results combined, so that
// any byte that differs (a CR, a NUL, the padding's zero) fails the run. At
// most 64 bytes, which the padding covers from any byte up to the block's
// end.
template <Tag kTag>
inline bool is_bare_run(const char* p) {
  constexpr std::size_t kSize = kBareRun<kTag>.size;
  static_assert(kSize >= 16 && kSize <= 64, "one to four blocks");
  return is_bare_run<kTag>(p, std::make_index_sequence<(kSize + 15) / 16 - 1>());
}

}  // namespace kestrafon
