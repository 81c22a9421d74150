// The rules of kestrafon-check over a small model of a suite: units (test
// cases, test steps, defaults), their trees, the rows of each tree with
// their level, label, statement text and verdicts, and the references
// between them. The events below come in file order, each with the place
// its text stands at; whoever reads the suite feeds them. The state kept
// grows with names, references and findings only: a tree's rows are held
// as the path to the latest one, a stack, never as a list of rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "references.h"

namespace kestrafon {

enum class Rule : std::uint8_t {
  attach_undefined,
  goto_undefined,
  goto_other_tree,
  goto_target,
  label_duplicate,
  label_number,
  name_duplicate,
  level_jump,
  verdict_unknown,
  verdict_conflict,
  default_undefined,
  no_dynamic_part,
  goto_combined,
  verdict_not_leaf,
  unused_step,
  unused_tree,
  unused_default,
  empty_test,
  leaf_without_verdict,
};

constexpr std::size_t kRuleCount = 19;

struct RuleInfo {
  const char* id;
  bool error;  // else a warning
  bool on_by_default;
};

const RuleInfo& rule_info(Rule rule);
// The rule with the id `id`; false when there is none.
bool find_rule(std::string_view id, Rule& rule);

using RuleSet = std::array<bool, kRuleCount>;
RuleSet default_rules();

// A place in the suite: 1-based line and byte column.
struct Place {
  std::int64_t line = 1;
  std::uint64_t column = 1;
};

inline bool operator==(const Place& a, const Place& b) {
  return a.line == b.line && a.column == b.column;
}

// The place `bytes` further on the same line.
inline Place moved(Place place, std::size_t bytes) {
  place.column += bytes;
  return place;
}

struct Finding {
  Place at;
  Rule rule = Rule::attach_undefined;
  std::string text;  // shown safely already (see shown_bytes)
  bool has_note = false;
  Place note_at;
  const char* note = "";  // one of the rules' fixed texts
};

// The suite's bytes as a finding shows them: control bytes, DEL and every
// byte above 0x7E as \xNN, so that no suite forges a line or sends a
// terminal escape.
std::string shown_bytes(std::string_view bytes);

enum class UnitKind : std::uint8_t { test_case, test_step, default_table };

// The names of one test (its labels, its local trees): most tests have a
// few, which a short list holds and finds by compares of their bytes, with
// no node to allocate; from the ninth name on they go to an ordered map, so
// that no input makes a look-up cost more than eight compares and a map
// search. clear() keeps the list's storage for the next test.
template <class Value>
struct TestNames {
  static constexpr std::size_t kListed = 8;
  std::vector<std::pair<std::string, Value>> listed;
  std::map<std::string, Value, NameOrder> more;

  const Value* find(std::string_view name) const {
    // Names of one test mostly differ in their last byte (L1, L2, ...):
    // that is compared before the call that compares them whole.
    for (const auto& entry : listed) {
      if (entry.first.size() == name.size() &&
          (name.empty() || entry.first.back() == name.back()) &&
          std::string_view(entry.first) == name) {
        return &entry.second;
      }
    }
    if (more.empty()) return nullptr;
    auto it = more.find(name);
    return it == more.end() ? nullptr : &it->second;
  }
  // Enters `name` unless it is there; the earlier value then, else null.
  const Value* insert(std::string_view name, const Value& value) {
    if (const Value* earlier = find(name)) return earlier;
    if (listed.size() < kListed) {
      listed.emplace_back(std::string(name), value);
    } else {
      more.emplace(std::string(name), value);
    }
    return nullptr;
  }
  void clear() {
    listed.clear();
    more.clear();
  }
};

// One row of the open tree's path: the latest row and its parents.
struct PathRow {
  int level = 0;
  std::uint64_t serial = 0;
  std::uint64_t first_child = 0;  // serial of its first row below, 0 before one
  bool preliminary_fail = false;  // on the path up to here
  bool preliminary_inconc = false;
  bool preliminary_any = false;
  bool attach = false;
  bool verdict_any = false;
};

struct LabelDef {
  Place at;
  int tree = 0;
  std::uint64_t serial = 0;
  bool first_alternative = false;
  std::uint64_t parent = 0;  // 0: the tree's level-0 set
};

// A GOTO's name is held in its test's `goto_names`: a mark found inside
// the name of the GOTO before it (as in "->->->") points into that name's
// bytes instead of holding a copy, so that a run of marks is held once and
// not once a mark.
struct GotoRef {
  std::size_t name_at = 0;  // in UnitState::goto_names
  std::size_t name_size = 0;
  Place at;
  int tree = 0;
  int inside_goto = -1;    // the GOTO whose name holds this mark, or -1
  int inside_attach = -1;  // the attach whose name holds it, or -1
  bool checked = false;    // the label was known at the GOTO: `finding` holds the result
  bool live = false;       // at the end of the test: it counts, its conditions all undefined
  bool has_finding = false;
  Finding finding;
};

struct AttachRef {
  std::string name;
  Place at;
  int tree = 0;
  std::vector<Finding> if_undefined;  // of the GOTOs inside its name
};

struct TreeDef {
  std::string name;
  Place at;
  bool used = false;
};

// The latest row of the open tree, for the rules that look at what follows
// it. Its places and texts come first and its flags last, so that a row is
// started by a few stores.
struct LatestRow {
  Place at;  // its "$Line" line
  Place verdict_at;
  Place goto_at;             // the mark of its first GOTO
  std::string_view verdict;  // its final verdict, one of the fixed words of the rules
  int level = 0;
  int depth = 0;
  // goto-combined: the text before the first GOTO, then after its name.
  enum class Prefix : std::uint8_t {
    empty,
    qualifier,
    after_qualifier,
    other
  } prefix = Prefix::empty;
  bool exists = false;
  bool is_goto = false;
  bool is_attach = false;
  bool final_verdict = false;
  bool not_leaf_reported = false;
  bool after_goto = false;
  bool combined = false;
};

// reset_unit (check_rules.cpp) sets every field again: a field added here
// goes there too.
struct UnitState {
  bool open = false;
  bool named = false;
  UnitKind kind = UnitKind::test_case;
  bool library = false;  // a test step in a default library
  std::size_t def = 0;   // once named: its definition, in CheckState::units
  bool has_rows = false;
  int tree = 0;
  std::vector<PathRow> path;
  std::uint64_t first_root = 0;
  LatestRow latest;
  bool label_seen = false;
  Place label_at;  // of the latest "$LabelId" label, shared by the rows of its behaviour line
  TestNames<LabelDef> labels;
  TestNames<int> tree_index;   // name -> first tree of that name
  std::vector<TreeDef> trees;  // trees[i] is tree i + 1
  std::vector<GotoRef> gotos;
  std::string goto_names;  // the bytes of the GOTOs' names (see GotoRef)
  std::vector<AttachRef> attaches;
};

inline std::string_view goto_name(const UnitState& unit, const GotoRef& ref) {
  return std::string_view(unit.goto_names).substr(ref.name_at, ref.name_size);
}

// Storage that grows by chunks of 2^ChunkBits elements and never moves
// them: no copy of the whole list when it grows, so no peak of twice its
// size, and an index costs a shift and a mask. A chunk is left as it comes
// (T is trivial) and each element set as it is taken, so that no chunk is
// written whole before it is used.
template <class T, unsigned ChunkBits = 12>
struct ChunkedList {
  static constexpr std::size_t kChunk = std::size_t{1} << ChunkBits;
  std::vector<std::unique_ptr<T[]>> chunks;
  std::size_t count = 0;

  std::size_t size() const { return count; }
  T& operator[](std::size_t i) { return chunks[i >> ChunkBits][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return chunks[i >> ChunkBits][i & (kChunk - 1)]; }
  // A new element, value-initialised.
  T& emplace_back() {
    static_assert(std::is_trivial<T>::value, "a chunk is left as it comes");
    if ((count & (kChunk - 1)) == 0) chunks.emplace_back(new T[kChunk]);
    T& element = (*this)[count++];
    element = T();
    return element;
  }
};

// Names kept to the end of the file, in chunks of 64 KiB that never move,
// so that the bytes of all names are not copied when there are more. A
// name is kept as chunk << 16 | offset in 32 bits: 4 GiB of names at most
// (those after are kept wide, see KeptName).
struct NameArena {
  static constexpr std::size_t kChunkBits = 16;
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kMaxChunks = std::size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> chunks;
  std::size_t last_used = 0;  // bytes of the last chunk taken
};

// A name and its place kept to the end of the file, in 12 bytes: the name
// as a place in CheckState::names and its size in 16 bits, the line in 32
// bits and the column in 16. One whose line, column or name does not fit
// (a line below 0 too) has name_size kWide, and its place and name in a
// list of WideName beside its own list instead. Trivial, for ChunkedList:
// its fields are set when it is made.
struct KeptName {
  static constexpr std::uint16_t kWide = 0xFFFF;
  std::uint32_t name_at;
  std::uint32_t line;
  std::uint16_t name_size;
  std::uint16_t column;
};

// The place and name of a KeptName that does not fit in it.
struct WideName {
  std::size_t index = 0;  // in its list
  Place at;
  std::string name;
  // The unit of a SuiteAttach whose unit does not fit in it; none else.
  std::size_t unit = static_cast<std::size_t>(-1);
};

// Every definition is kept to the end of the file, in 16 bytes.
struct UnitDef {
  KeptName name;
  UnitKind kind;
  bool library;
  bool used;
  bool duplicate;  // name-duplicate found for it
};

// An attach to a name the test does not define, kept to the end of the
// file in 16 bytes: with the definition of the unit it stands in
// (kNoUnit for an unnamed one), whose own uses are none.
struct SuiteAttach {
  static constexpr std::uint32_t kNoUnit = 0xFFFFFFFF;
  KeptName name;
  std::uint32_t unit;  // WideName::unit when the name is wide and this is kNoUnit
};

// A finding that counts only when the attach `attach` (an index into
// CheckState::attaches) turns out undefined: one of a GOTO in its name.
struct IfUndefined {
  std::size_t attach = 0;
  Finding finding;
};

// A "$DefaultsRef" entry's name.
using DefaultsEntry = KeptName;

struct CheckState {
  RuleSet rules = default_rules();
  bool dynamic_part = false;
  bool in_default_library = false;
  std::uint64_t next_serial = 0;
  UnitState unit;
  NameArena names;                   // of definitions, attaches and defaults entries
  ChunkedList<UnitDef> units;        // every definition in file order, resolved at its end
  std::vector<WideName> wide_units;  // in the order of their units
  // The named definitions of the test cases', test steps' and defaults'
  // name spaces, counted as they come: each index is made at its size.
  std::array<std::size_t, 3> space_sizes{};
  ChunkedList<SuiteAttach> attaches;
  std::vector<WideName> wide_attaches;
  std::vector<IfUndefined> if_undefined;  // in the order of their attaches
  ChunkedList<DefaultsEntry> defaults_refs;
  std::vector<WideName> wide_defaults;
  std::vector<Finding> findings;
};

// The events, in file order.
void check_dynamic_part(CheckState& state);
void check_default_library(CheckState& state, bool inside);
// A begin tag ("$Begin_TestCase", "$Begin_TestStep", "$Begin_Default").
void check_begin_unit(CheckState& state, UnitKind kind);
// The id text of a heading or the name of a "$DefaultId" line, at `at`; a
// second one in a unit begins a unit of its own.
void check_unit_name(CheckState& state, UnitKind kind, std::string_view id_text, Place at);
void check_defaults_ref(CheckState& state, std::string_view text, Place at);
// A "$Header" line's text: a local tree begins.
void check_header(CheckState& state, std::string_view text, Place at);
// A "$Line" row: its line, its level, its text and where that begins, its
// label (empty when none) and where the label begins on its "$LabelId" line.
// Inline (below): the usual row is taken in the walk itself
// (take_usual_row), any other by check_row_plain, the rule for every row,
// which must leave the state as take_usual_row leaves it.
inline void check_row(CheckState& state, Place line, int level, std::string_view text,
                      Place text_at, std::string_view label, Place label_at);
void check_row_plain(CheckState& state, Place line, int level, std::string_view text, Place text_at,
                     std::string_view label, Place label_at);
void check_continuation(CheckState& state, std::string_view text, Place at);
void check_verdict(CheckState& state, std::string_view text, Place at);
// An end tag, or whatever ends a unit.
void check_end_unit(CheckState& state);
// The findings of the file, in line, column and rule order.
std::vector<Finding> check_end_file(CheckState& state);

// The order in which findings are written: line, column, rule, and those
// of one key in the order found. from[k] is the index of the finding that
// goes to place k. finding_order packs each key into one word and sorts by
// radix where the lines and columns fit; finding_order_plain compares the
// keys as they are, the rule the other must match.
std::vector<std::size_t> finding_order(const std::vector<Finding>& found);
std::vector<std::size_t> finding_order_plain(const std::vector<Finding>& found);

// "FILE:LINE:COLUMN: error: TEXT [RULE]" lines, a note after its finding.
void append_finding(std::string& out, std::string_view file, const Finding& finding);
void append_findings(std::string& out, std::string_view file, const std::vector<Finding>& found);

// Whether the rules that look at the latest row (check_after_latest) may
// find anything for a row at `level`: not for the usual row, one level
// below a row without a final verdict, nor at or above the latest row
// while leaf-without-verdict is off.
inline bool after_latest_may_find(const CheckState& state, int level) {
  const LatestRow& before = state.unit.latest;
  if (!before.exists) return true;
  if (level <= before.level) {
    return state.rules[static_cast<std::size_t>(Rule::leaf_without_verdict)];
  }
  return static_cast<std::int64_t>(level) != static_cast<std::int64_t>(before.level) + 1 ||
         (before.final_verdict && !before.not_leaf_reported);
}

// The path: the rows above the new one at `level` stay, it goes on top,
// with what its parent's path holds. Returns the serial of the first
// alternative of its set and sets `parent` (0 for the level-0 set).
inline std::uint64_t push_row(CheckState& state, int level, std::uint64_t& parent) {
  UnitState& unit = state.unit;
  while (!unit.path.empty() && unit.path.back().level >= level) unit.path.pop_back();
  PathRow row;
  std::uint64_t serial = ++state.next_serial;
  std::uint64_t first_alternative = 0;
  if (unit.path.empty()) {
    parent = 0;
    if (unit.first_root == 0) unit.first_root = serial;
    first_alternative = unit.first_root;
  } else {
    PathRow& up = unit.path.back();
    parent = up.serial;
    if (up.first_child == 0) up.first_child = serial;
    first_alternative = up.first_child;
    row = up;  // the preliminary results, attaches and verdicts on the path
    row.first_child = 0;
  }
  row.level = level;
  row.serial = serial;
  unit.path.push_back(row);
  return first_alternative;
}

// The usual row as check_row_plain takes it: a row of an open test
// without a label, whose level rules find nothing and whose text holds no
// mark and settles goto-combined by its first byte after the blanks (no
// "[" there); false for any other row, before anything is changed. Inline
// in the walk, as two rows in three of a suite are such.
inline bool take_usual_row(CheckState& state, Place line, int level, std::string_view text,
                           std::string_view label) {
  UnitState& unit = state.unit;
  if (!unit.open || !label.empty() || after_latest_may_find(state, level)) return false;
  std::size_t lead = 0;
  while (lead < text.size() && is_name_blank(text[lead])) ++lead;
  if (lead == text.size() || text[lead] == '+' || text[lead] == '[' ||
      find_mark_start(text, lead) != std::string_view::npos) {
    return false;
  }
  unit.has_rows = true;
  std::uint64_t parent = 0;
  push_row(state, level, parent);
  unit.latest = LatestRow();
  unit.latest.exists = true;
  unit.latest.level = level;
  unit.latest.at = line;
  unit.latest.prefix = LatestRow::Prefix::other;
  return true;
}

inline void check_row(CheckState& state, Place line, int level, std::string_view text,
                      Place text_at, std::string_view label, Place label_at) {
  if (!take_usual_row(state, line, level, text, label)) {
    check_row_plain(state, line, level, text, text_at, label, label_at);
  }
}

}  // namespace kestrafon
