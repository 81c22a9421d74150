// The names a page links to and the ids of what they name.
//
// The page is written in one pass, but a link may point ahead (a local tree
// follows the root tree, a GOTO may jump forward, a test step may follow the
// test that attaches it), so a first pass walks the suite with NameCollector
// and gathers every name with its id. Both passes number sections, scopes
// and rows with the same PageIds, changed by the same functions from the
// same operations of the same walk, so an id gathered in the first pass is
// the one the second pass writes, and a name is looked up in the scope it
// was gathered in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "byte_masks.h"
#include "html_name_table.h"
#include "output.h"

namespace kestrafon {

// How many tests have had each section id so far. Nearly every id is new,
// so a table of open addressing (a power of two of slots, at most half of
// them in use) rather than a hash map with a node to allocate for each; the
// ids are hashed with the run's key (html_name_table.h).
struct IdCounts {
  std::vector<std::string> ids;
  std::vector<std::uint64_t> hashes;  // of the ids, for the growth of the table
  std::vector<int> counts;            // 0 for a free slot
  std::size_t used = 0;
};

// Counts one more test with `id`: how many have had it so far, this one
// included.
int count_id(IdCounts& table, const std::string& id);

// The ids of sections and rows, and the scopes of names, as the walk's
// operations come. Both passes change them only through the functions
// below, called from the same operations, so that they count alike:
//   a heading        begin_test_section (or begin_known_section): a section
//                    and a scope of its own;
//   a begin tag      begin_test_scope: a scope of its own within the
//                    section, when a section is open;
//   any other line   ensure_section first: before the suite's first heading
//                    its first line begins the section "untitled";
//   a statement row  count_statement_row; a header row append_next_header_id.
struct PageIds {
  IdCounts ids_given;
  bool in_section = false;
  std::size_t section = 0;  // sections begun so far: the current one's number
  std::size_t scope = 0;    // scopes of names begun so far: the current one's number
  // The section's id, then its round and ".r": the row number follows. One
  // string for both, so that a long id is held once.
  std::string row_id_prefix;
  std::size_t section_id_size = 0;
  std::int64_t last_number = 0;  // of the section's latest statement row
  int round = 1;                 // how often the numbering began again in the section
  int headers = 0;               // header rows of the section so far
  bool default_named = false;    // the open default table's "$DefaultId" has come
  // The suite's names as the first pass numbered them, for the numbers of
  // long names in section ids (html_id_form.h); null in the first pass and
  // for a page made without it. A long name not among them is numbered
  // after them, in `own_names`.
  const NamePool* pool = nullptr;
  NamePool own_names;
};

inline std::string_view section_id(const PageIds& ids) {
  return std::string_view(ids.row_id_prefix).substr(0, ids.section_id_size);
}

// The test's name, as the console names it: the id text up to its "(", or
// without its line break.
std::string_view test_name(std::string_view id_text);

// A heading begins the section of a test: its id is "case-" or "step-" and
// the section part of its name (append_section_id_part: its id form, or a
// bounded part for a long one), numbered from the second test with that id
// on.
void begin_test_section(PageIds& ids, TestKind kind, std::string_view id_text);
// The same for a test whose section id is known: the one begin_test_section
// gave it in the first pass.
void begin_known_section(PageIds& ids, const std::string& id);
struct IndexList;
// The same for the test at `at` of the first pass's index, its id made
// again in place.
void begin_known_section(PageIds& ids, const IndexList& index, std::size_t at);
// The same for the first pass, which links by scope, round and row number
// and shows no id: the counts begin as begin_known_section begins them, and
// the section's id is left empty (the page makes it again from the index).
void begin_section_counts(PageIds& ids);
// A default table's section, before its name is known: "default", numbered
// from the second on; once its first "$DefaultId" with a name comes,
// begin_default_section begins it again as "default-" and the section part
// of that name (as references.h's defined_test_name takes it), numbered the
// same. Each returns the count of its id (1 for the first);
// begin_default_section returns 0 and changes nothing for an empty name and
// for a later "$DefaultId" of a named table, which names no table of its own.
int begin_unnamed_default(PageIds& ids);
int begin_default_section(PageIds& ids, std::string_view name);
// A begin tag that starts a test: its lines up to the next heading or begin
// tag are a scope of names of their own, also where they stand in the
// section of the test before. True when a scope begins.
bool begin_test_scope(PageIds& ids);
// Rows before the suite's first heading stand in a section "untitled".
// True when that section begins here.
bool ensure_section(PageIds& ids);
// The next header row's id, appended to `out`.
void append_next_header_id(PageIds& ids, std::string& out);
// Counts a statement row: a number not above the one before means that a new
// test began without a heading, so its rows get ids of their own.
void count_statement_row(PageIds& ids, std::int64_t number);

// One entry of the page's index.
struct IndexEntry {
  TestKind kind;
  bool is_default;   // a default table's (`kind` is then test_step)
  std::string name;  // the suite's bytes, not yet escaped
  std::string id;
};

// Test step name (a view of its index entry's name) -> its section's id.
using StepTable = NameTable<std::string_view, const std::string*>;
// Scope and name -> the id of the row it names.
using RowTable = NameTable<std::string, std::string>;

// What a scope defines, by bits.
constexpr unsigned char kScopeTrees = 1;
constexpr unsigned char kScopeLabels = 2;
// In LinkTargets::defined only: the suite has a test step with a name.
constexpr unsigned char kScopeSteps = 4;

// The kind of an index entry, by bits in the lowest three of
// IndexedTest::count_and_kind: a test step (also set for a default table), a
// default table, and one whose "$DefaultId" has named it (its id is
// "default" until then).
constexpr std::uint32_t kIndexStep = 1;
constexpr std::uint32_t kIndexDefault = 2;
constexpr std::uint32_t kIndexNamed = 4;
constexpr std::uint32_t kIndexKindBits = 3;
// In IndexList::defaults: the value is the place of a made id.
constexpr std::uint32_t kMadeDefaultId = 0x80000000U;

// A test or default table of the index: the number of its name in the pool,
// and the count of its section id (1 for the first) with its kind in the
// lowest two bits. Its section id is made from these again when it is needed.
struct IndexedTest {
  std::uint32_t name;
  std::uint32_t count_and_kind;
};

// How many tests of each kind have had a name so far; and the section id of
// the first test step of the name once a link has made it.
struct NameUses {
  std::uint32_t cases = 0;
  std::uint32_t steps = 0;
  mutable std::uint32_t step_id = 0;  // 1 + its place among the made ids, 0 while not made
};

// The page's index in suite order, and the distinct names of the suite
// (those of tests, labels and local trees) with their uses. Its entries read
// as IndexEntry values, made on each access; index_kind, index_name and
// append_test_section_id read one without making strings.
struct IndexList {
  NamePool pool;
  std::vector<NameUses> uses;  // of pool name n at n
  std::vector<IndexedTest> entries;
  // Of each entry, 1 + the number in the pool of its group path, 0 for none;
  // empty while no entry has a group, so that a suite without groups pays
  // nothing (see html_index.h).
  std::vector<std::uint32_t> groups;
  bool has_named_steps = false;
  // Of each name of a default table, its first table: the entry's place, or
  // once a link has made its id, kMadeDefaultId and the id's place among the
  // made ids. Defaults are few: they are kept apart from `uses`.
  mutable std::unordered_map<std::uint32_t, std::uint32_t> defaults;

  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  IndexEntry operator[](std::size_t at) const;

  struct Iterator {
    const IndexList* list;
    std::size_t at;
    IndexEntry operator*() const { return (*list)[at]; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at != other.at; }
    bool operator==(const Iterator& other) const { return at == other.at; }
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, entries.size()}; }
};

// An attach "+NAME" at the start of a statement, as the first pass finds
// it: its scope, the name's number in the pool, and its row's round and
// number. Numbers only, so that the back-references cost a few bytes each.
struct AttachRow {
  std::uint32_t scope;
  std::uint32_t name;
  std::uint32_t round;
  std::int64_t number;
};

// The key of what an attach names: a test step by its name's number with
// kAttachStepKey set, or a local tree by its scope and its header row's
// number.
constexpr std::uint64_t kAttachStepKey = std::uint64_t{1} << 63;
inline std::uint64_t attach_tree_key(std::size_t scope, std::int64_t header) {
  return static_cast<std::uint64_t>(scope) << 32 | static_cast<std::uint32_t>(header);
}

// Everything the first pass finds for the links and the index. It holds
// numbers and each distinct name once, not a string per test or row: a
// section or row id is made again from them, and kept (in `made_ids`) only
// once a link points to it, so that its memory follows the names and the
// links, not the tests.
struct SuiteNames {
  IndexList tests;     // in suite order
  TargetTable trees;   // group: the scope; number: the local tree's first header row's
  TargetTable labels;  // group: the scope; round and number: the label's first row's
  std::vector<unsigned char> scopes;  // kScopeTrees, kScopeLabels of scope n at n - 1
  // The test whose section scope n stands in, at n - 1: 1 + its index, 0 for
  // the section "untitled". Kept for the scopes that define something.
  std::vector<std::uint32_t> scope_tests;
  std::vector<AttachRow> attaches;  // in suite order
  // Of each default's name a test's defaults reference names: the name's
  // number in the pool and the test's place in the index; after the first
  // pass ordered by name, in suite order within one, each pair once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> default_uses;
  // After the first pass (resolve_attaches): the key of each attach's
  // target and the attach's place, ordered by key, in suite order within one.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> attached_by;
  // The ids made for links, each once; a deque, so that a made id never moves.
  mutable std::deque<std::string> made_ids;
  // Of each test of the index, the page element its heading is (as the
  // first pass counts them): what a finding's element falls in, for split
  // pages; empty for one page.
  std::vector<std::uint64_t> entry_elements;
};

// An index entry read without strings.
inline TestKind index_kind(const IndexList& index, std::size_t at) {
  return (index.entries[at].count_and_kind & kIndexStep) != 0 ? TestKind::test_step
                                                              : TestKind::test_case;
}
inline bool index_is_default(const IndexList& index, std::size_t at) {
  return (index.entries[at].count_and_kind & kIndexDefault) != 0;
}
inline std::string_view index_name(const IndexList& index, std::size_t at) {
  return pooled_name(index.pool, index.entries[at].name);
}
// The section id of the test at `at`, appended to `out`.
void append_test_section_id(const IndexList& index, std::size_t at, std::string& out);

// The section a default's name links to: the first default table of that
// name, else the first test step of it (of a default library); null when the
// suite has neither.
const std::string* default_target_id(const SuiteNames& names, std::string_view name);

// Finds the target of each attach the first pass gathered, as the page's
// links find it: the scope's local tree of the name, else the first test
// step of it; attaches of undefined names are left out.
void resolve_attaches(SuiteNames& names);
// The tests whose defaults reference names pool name `name`, in suite
// order: [first, last) of default_uses.
std::pair<std::size_t, std::size_t> default_uses_of(const SuiteNames& names, std::uint32_t name);

// Calls `each` with each entry of a defaults reference, parted at the
// commas outside parentheses (as kestrafon-check reads them), and whether
// it is the last: the plain rule, a byte at a time.
template <class Each>
void for_each_defaults_entry_plain(std::string_view defaults, Each&& each) {
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= defaults.size(); ++i) {
    char c = i < defaults.size() ? defaults[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c != ',' || (depth > 0 && i < defaults.size())) continue;
    each(defaults.substr(start, i - start), i == defaults.size());
    start = i + 1;
  }
}

// for_each_defaults_entry_plain, told without the walk over its bytes for
// a reference without a comma, which most suites' references are: its one
// entry is the whole text.
template <class Each>
void for_each_defaults_entry(std::string_view defaults, Each&& each) {
  if (defaults.find(',') == std::string_view::npos) {
    each(defaults, true);
    return;
  }
  for_each_defaults_entry_plain(defaults, each);
}

// The attaches of the target of `key`, in suite order: [first, last).
std::pair<std::size_t, std::size_t> attaches_of(const SuiteNames& names, std::uint64_t key);
// The id of the row of an attach, and the name of its test ("untitled"
// for the rows before the first heading).
std::string attach_row_id(const SuiteNames& names, const AttachRow& attach);
std::string_view attach_test_name(const SuiteNames& names, const AttachRow& attach);

// The targets a behaviour text of one scope may link to; null tables when
// there are none.
// The tables are either the ones given here (as tests give them), or those
// of `suite` for the scope, whose kScopeTrees and kScopeLabels are in
// `defined` (as link_targets gives them).
struct LinkTargets {
  const StepTable* steps = nullptr;
  const RowTable* trees = nullptr;
  const RowTable* labels = nullptr;
  std::size_t scope = 0;
  const SuiteNames* suite = nullptr;
  unsigned char defined = 0;  // kScopeTrees, kScopeLabels, kScopeSteps
};

// Whether the scope has labels, local trees, or anything an attach may name.
inline bool has_labels(const LinkTargets& targets) {
  return targets.labels != nullptr || (targets.defined & kScopeLabels) != 0;
}
inline bool may_attach_to(const LinkTargets& targets) {
  return targets.trees != nullptr || targets.steps != nullptr ||
         (targets.defined & (kScopeTrees | kScopeSteps)) != 0;
}

// The targets of the scope `ids` stands in.
LinkTargets link_targets(const SuiteNames* names, const PageIds& ids);

// A link in a behaviour text: the bytes [start, start + size) are the name,
// `id` its target.
struct Link {
  std::size_t start = 0;
  std::size_t size = 0;
  const std::string* id = nullptr;
};

// The links of one behaviour text, found from its start on: an attach
// "+NAME" at the text's start (blanks before and after the "+" allowed) when
// it may attach, linked to the local tree NAME of the scope, else to the
// test step NAME; then each "->" and each word "GOTO" followed by a blank,
// with the LABEL after it (blanks before it skipped), linked to the first
// row labelled LABEL in the scope. A name nothing defines is no link, and
// the search goes on right after its mark; after a link, right after its
// name. Names are compared whole, bytes as they are.
//
// Linear in the text: each kind of mark is searched for once over it, and
// the names after the marks inside one run of name bytes all end where the
// run ends, so they are looked up in one walk backwards over the run, their
// hashes one step a byte (first_defined_suffix).
struct LinkSearch {
  std::string_view text;
  std::size_t from = 0;   // where the search goes on
  std::size_t arrow = 0;  // the first "->" the last search for one found, or npos
  std::size_t word = 0;   // the first "GOTO" the same
  bool searched = false;  // whether `arrow` and `word` were searched for yet
};

// The first link of `text` into `search`, which next_link goes on from.
bool first_link(const LinkTargets& targets, std::string_view text, bool may_attach,
                LinkSearch& search, Link& link);
bool next_link(const LinkTargets& targets, LinkSearch& search, Link& link);

// The plain rule of the search, one mark at a time: each name read from its
// mark to its end and looked up whole. Quadratic in a line of many marks
// inside one long name; the tests hold first_link and next_link to it.
std::vector<Link> links_plain(const LinkTargets& targets, std::string_view text, bool may_attach);

// The first byte at or after `from` (at most the text's size) that may begin
// a link: the '-' of "->", the 'G' of "GOTO" or the '+' of an attach; npos
// when there is none. As find_link_mark_plain finds it a byte at a time;
// find_link_mark 16 bytes at a time over the byte masks (the last 16 of the
// text for its end; texts of 8 to 15 bytes as two overlapping halves).
std::size_t find_link_mark_plain(std::string_view text, std::size_t from);

// Bit i set when byte i of `v` is '-', 'G' or '+'.
inline unsigned link_mark_bytes(masks::Bytes16 v) {
  using namespace masks;
  Bytes16 marks = or_bytes(equal(v, splat('-')), equal(v, splat('G')));
  return movemask(or_bytes(marks, equal(v, splat('+'))));
}

// find_link_mark for a text of fewer than 16 bytes after `from`.
inline std::size_t find_link_mark_short(std::string_view text, std::size_t from) {
  const char* data = text.data();
  std::size_t size = text.size();
  if (size < 16) {
    if (size < 8) return find_link_mark_plain(text, from);
    // Two overlapping halves: bit i of `at` for byte i of the text.
    unsigned marks = link_mark_bytes(masks::load_halves(data, data + size - 8));
    unsigned at = ((marks & 0xFFU) | ((marks >> 8) << (size - 8))) & (~0U << from);
    if (at == 0) return std::string_view::npos;
    return lowest_bit(at);
  }
  // The last 16 bytes, without those before `from`.
  unsigned marks = link_mark_bytes(masks::load16(data + size - 16)) >> (from - (size - 16));
  if (marks == 0) return std::string_view::npos;
  return from + lowest_bit(marks);
}

inline std::size_t find_link_mark(std::string_view text, std::size_t from) {
  const char* data = text.data();
  std::size_t size = text.size();
  if (size - from < 16) return find_link_mark_short(text, from);
  for (std::size_t at = from;; at += 16) {
    if (at > size - 16) at = size - 16;  // the last 16, some seen already
    unsigned marks = link_mark_bytes(masks::load16(data + at));
    if (at < from) marks &= ~0U << (from - at);
    if (marks != 0) return at + lowest_bit(marks);
    if (at == size - 16) return std::string_view::npos;
  }
}

// False when `text` surely holds no link to `targets` as first_link finds
// them from its start with `may_attach`, as most behaviour texts: no '+',
// '-' or 'G' in it, or no '+' to begin it in a scope without labels. Told
// inline, before first_link.
inline bool may_link(const LinkTargets& targets, std::string_view text) {
  if (!has_labels(targets)) {
    // Only an attach may link then: a '+' after the text's leading blanks.
    if (!may_attach_to(targets)) return false;
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at < text.size() && text[at] == '+';
  }
  return find_link_mark(text, 0) != std::string_view::npos;
}

}  // namespace kestrafon
