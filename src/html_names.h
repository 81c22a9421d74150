// The names a page links to and the ids of what they name.
//
// The page is written in one pass, but a link may point ahead (a local tree
// follows the root tree, a GOTO may jump forward, a test step may follow the
// test that attaches it), so a first pass walks the suite with NameCollector
// and gathers every name with its id. Both passes number sections and rows
// with the same PageIds, fed by the same walk, so an id gathered in the first
// pass is the one the second pass writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output.h"

namespace kestrafon {

// How many tests have had each section id so far. Nearly every id is new,
// so a table of open addressing (a power of two of slots, at most half of
// them in use) rather than a hash map with a node to allocate for each.
struct IdCounts {
  std::vector<std::string> ids;
  std::vector<std::size_t> hashes;  // of the ids, for the growth of the table
  std::vector<int> counts;          // 0 for a free slot
  std::size_t used = 0;
};

// Counts one more test with `id`: how many have had it so far, this one
// included.
int count_id(IdCounts& table, const std::string& id);

// The ids of sections and rows as the walk's operations come.
struct PageIds {
  IdCounts ids_given;
  bool in_section = false;
  std::size_t section = 0;  // sections begun so far: the current one's number
  std::size_t scope = 0;    // label scopes begun so far: a section, or a test within it
  std::string section_id;
  std::string row_id_prefix;     // section id, round, ".r": the row number follows
  std::int64_t last_number = 0;  // of the section's latest statement row
  int round = 1;                 // how often the numbering began again in the section
  int headers = 0;               // header rows of the section so far
};

// The test's name, as the console names it: the id text up to its "(", or
// without its line break.
std::string_view test_name(std::string_view id_text);

// A heading begins the section of a test: its id is "case-" or "step-" and
// the id form of its name, numbered from the second test with that id on.
void begin_test_section(PageIds& ids, TestKind kind, std::string_view id_text);
// The same for a test whose section id is known: the one begin_test_section
// gave it in the first pass.
void begin_known_section(PageIds& ids, const std::string& id);
// Rows before the suite's first heading stand in a section "untitled".
// True when that section begins here.
bool ensure_section(PageIds& ids);
// The next header row's id, appended to `out`.
void append_next_header_id(PageIds& ids, std::string& out);
// Counts a statement row: a number not above the one before means that a new
// test began without a heading, so its rows get ids of their own and it is a
// scope of labels of its own.
void count_statement_row(PageIds& ids, std::int64_t number);

// The name a definition or a reference stands for: its first word, blanks
// before it dropped, ending at a blank, a control character or one of
// ( ) [ ] , ;  ("TS_Connect" for "TS_Connect(lt: ISAP;").
std::string_view name_of(std::string_view text);

// Name -> id, for the few local trees and labels of one test.
using NameMap = std::map<std::string, std::string, std::less<>>;

// One entry of the page's index.
struct IndexEntry {
  TestKind kind;
  std::string name;  // the suite's bytes, not yet escaped
  std::string id;
};

// Everything the first pass finds for the links and the index.
struct SuiteNames {
  // In suite order. A deque, so that an entry never moves (also when the
  // whole SuiteNames is moved) and `steps` may keep views of its names.
  std::deque<IndexEntry> tests;
  // Test step name, a view of its entry's name -> the id of its first
  // definition's section. Hashed: a suite has thousands of steps.
  std::unordered_map<std::string_view, const std::string*> steps;
  std::vector<NameMap> trees;   // per section: local tree name -> its first header row
  std::vector<NameMap> labels;  // per scope: label -> its first row
};

// The targets a behaviour text of one scope may link to; null maps when
// there are none.
struct LinkTargets {
  const std::unordered_map<std::string_view, const std::string*>* steps = nullptr;
  const NameMap* trees = nullptr;
  const NameMap* labels = nullptr;
};

// The targets of the scope `ids` stands in.
LinkTargets link_targets(const SuiteNames* names, const PageIds& ids);

// A link in a behaviour text: the bytes [start, start + size) are the name,
// `id` its target.
struct Link {
  std::size_t start = 0;
  std::size_t size = 0;
  const std::string* id = nullptr;
};

// Finds the first link in `text` at or after `from`: an attach "+NAME" at
// the text's start (blanks before and after the "+" allowed) when
// `may_attach`, linked to the local tree NAME of the test, else to the test
// step NAME; "-> LABEL" or the word "GOTO" and then LABEL, linked to the
// first row labelled LABEL in the test. A name nothing defines is no link.
bool find_link(const LinkTargets& targets, std::string_view text, std::size_t from, bool may_attach,
               Link& link);

// The first byte at or after `from` (at most the text's size) that may begin
// a link: the '-' of "->", the 'G' of "GOTO" or the '+' of an attach; npos
// when there is none. As find_link_mark_plain finds it a byte at a time;
// with SSE2 16 bytes at a time (the last 16 of the text for its end; texts
// of 8 to 15 bytes as two overlapping halves), else 8.
std::size_t find_link_mark_plain(std::string_view text, std::size_t from);

#if defined(__SSE2__)
// Bit i set when byte i of `v` is '-', 'G' or '+'.
inline unsigned link_mark_bytes(__m128i v) {
  __m128i marks =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('G')));
  marks = _mm_or_si128(marks, _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
  return static_cast<unsigned>(_mm_movemask_epi8(marks));
}

inline std::size_t find_link_mark(std::string_view text, std::size_t from) {
  const char* data = text.data();
  std::size_t size = text.size();
  if (size - from < 16) {
    if (size < 16) {
      if (size < 8) return find_link_mark_plain(text, from);
      // Two overlapping halves: bit i of `at` for byte i of the text.
      __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
      __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8));
      unsigned marks = link_mark_bytes(_mm_unpacklo_epi64(head, tail));
      unsigned at = ((marks & 0xFFU) | ((marks >> 8) << (size - 8))) & (~0U << from);
      if (at == 0) return std::string_view::npos;
      return static_cast<std::size_t>(__builtin_ctz(at));
    }
    // The last 16 bytes, without those before `from`.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    unsigned marks = link_mark_bytes(v) >> (from - (size - 16));
    if (marks == 0) return std::string_view::npos;
    return from + static_cast<std::size_t>(__builtin_ctz(marks));
  }
  for (std::size_t at = from;; at += 16) {
    if (at > size - 16) at = size - 16;  // the last 16, some seen already
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    unsigned marks = link_mark_bytes(v);
    if (at < from) marks &= ~0U << (from - at);
    if (marks != 0) return at + static_cast<std::size_t>(__builtin_ctz(marks));
    if (at == size - 16) return std::string_view::npos;
  }
}
#else
std::size_t find_link_mark(std::string_view text, std::size_t from);
#endif

// False when `text` surely holds no link to `targets` as find_link finds
// them from its start with `may_attach`, as most behaviour texts: no '+',
// '-' or 'G' in it, or no '+' to begin it in a scope without labels. Told
// inline, before find_link.
inline bool may_link(const LinkTargets& targets, std::string_view text) {
  if (targets.labels == nullptr) {
    // Only an attach may link then: a '+' after the text's leading blanks.
    if (targets.trees == nullptr && targets.steps == nullptr) return false;
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at < text.size() && text[at] == '+';
  }
  return find_link_mark(text, 0) != std::string_view::npos;
}

// The output type of the first pass: it keeps the names and ids of what the
// page will hold and writes nothing.
struct NameCollector {
  PageIds ids;
  SuiteNames names;
};

void write_heading(NameCollector& out, TestKind kind, std::string_view text);
inline void write_heading_continuation(NameCollector&, int, std::string_view) {}
void write_header_row(NameCollector& out, std::string_view text);
// A row with a label, or one that begins a section or a test.
void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label);
// Most rows have no label and go on the numbering of their test: they only
// count.
inline void write_statement_row(NameCollector& out, std::int64_t number, std::string_view label,
                                int, std::string_view) {
  if (label.empty() && out.ids.in_section && number > out.ids.last_number) {
    out.ids.last_number = number;
    return;
  }
  collect_statement_row(out, number, label);
}
inline void write_continuation_row(NameCollector&, int, std::string_view) {}
inline void write_constraint(NameCollector&, std::string_view) {}
inline void write_verdict(NameCollector&, std::string_view) {}
inline void report_test_name(NameCollector&, std::string_view) {}
inline bool output_failed(const NameCollector&) {
  return false;
}

}  // namespace kestrafon
