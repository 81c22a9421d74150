#include "rules.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "inlining.h"
#include "sink.h"

namespace kestrafon {

namespace {

constexpr std::array<RuleInfo, kRuleCount> kRules = {{
    {"attach-undefined", true, true},       {"goto-undefined", true, true},
    {"goto-other-tree", true, true},        {"goto-target", true, true},
    {"label-duplicate", true, true},        {"label-number", true, true},
    {"name-duplicate", true, true},         {"level-jump", true, true},
    {"verdict-unknown", true, true},        {"verdict-conflict", true, true},
    {"default-undefined", true, true},      {"no-dynamic-part", true, true},
    {"goto-combined", false, true},         {"verdict-not-leaf", false, true},
    {"unused-step", false, true},           {"unused-tree", false, true},
    {"unused-default", false, true},        {"empty-test", false, true},
    {"leaf-without-verdict", false, false},
}};

// The bits that `n` takes, 0 for 0.
unsigned bit_width(std::uint64_t n) {
  unsigned width = 0;
  for (; n != 0; n >>= 1) ++width;
  return width;
}

// The sizes that the memory per test relies on (see KeptName).
static_assert(sizeof(KeptName) == 12, "a kept name in 12 bytes");
static_assert(sizeof(UnitDef) == 16 && sizeof(SuiteAttach) == 16, "a definition, an attach in 16");

// No unit, no definition.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// `name`, of fewer than NameArena::kChunk bytes, put in the arena's last
// chunk or a new one; false when the arena is full.
bool store_name(NameArena& arena, std::string_view name, std::uint32_t& name_at) {
  if (arena.chunks.empty() || NameArena::kChunk - arena.last_used < name.size()) {
    if (arena.chunks.size() == NameArena::kMaxChunks) return false;
    arena.chunks.emplace_back(new char[NameArena::kChunk]);
    arena.last_used = 0;
  }
  // An empty name may have no bytes at all (a null data()).
  if (!name.empty()) {
    std::memcpy(arena.chunks.back().get() + arena.last_used, name.data(), name.size());
  }
  name_at = static_cast<std::uint32_t>((arena.chunks.size() - 1) << NameArena::kChunkBits |
                                       arena.last_used);
  arena.last_used += name.size();
  return true;
}

// `name` at `at` as `kept`, the element `index` of its list; in `wide`
// when it does not fit (see KeptName) or `fits` is false.
void keep_name(NameArena& arena, std::vector<WideName>& wide, std::size_t index,
               std::string_view name, Place at, KeptName& kept, bool fits = true) {
  if (fits && at.line >= 0 && static_cast<std::uint64_t>(at.line) <= 0xFFFFFFFFU &&
      at.column <= 0xFFFFU && name.size() < KeptName::kWide &&
      store_name(arena, name, kept.name_at)) {
    kept.line = static_cast<std::uint32_t>(at.line);
    kept.column = static_cast<std::uint16_t>(at.column);
    kept.name_size = static_cast<std::uint16_t>(name.size());
    return;
  }
  kept.name_size = KeptName::kWide;
  WideName& entry = wide.emplace_back();
  entry.index = index;
  entry.at = at;
  entry.name.assign(name);
}

// The wide part of the element `index` of a list (see KeptName).
const WideName& wide_name(const std::vector<WideName>& wide, std::size_t index) {
  return *std::lower_bound(wide.begin(), wide.end(), index,
                           [](const WideName& w, std::size_t i) { return w.index < i; });
}

std::string_view kept_name(const NameArena& arena, const std::vector<WideName>& wide,
                           std::size_t index, const KeptName& kept) {
  if (kept.name_size == KeptName::kWide) return wide_name(wide, index).name;
  const char* chunk = arena.chunks[kept.name_at >> NameArena::kChunkBits].get();
  return std::string_view(chunk + (kept.name_at & (NameArena::kChunk - 1)), kept.name_size);
}

Place kept_place(const std::vector<WideName>& wide, std::size_t index, const KeptName& kept) {
  if (kept.name_size == KeptName::kWide) return wide_name(wide, index).at;
  return Place{static_cast<std::int64_t>(kept.line), kept.column};
}

std::string_view unit_name(const CheckState& state, std::size_t unit) {
  return kept_name(state.names, state.wide_units, unit, state.units[unit].name);
}

Place unit_place(const CheckState& state, std::size_t unit) {
  return kept_place(state.wide_units, unit, state.units[unit].name);
}

char* put(char* to, std::string_view text) {
  return copy_bytes(to, text.data(), text.size());
}

bool shown_as_code(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte > 0x7E;
}

// The size of `bytes` as shown_bytes shows them.
std::size_t shown_size(std::string_view bytes) {
  std::size_t size = bytes.size();
  for (char c : bytes) {
    if (shown_as_code(c)) size += 3;
  }
  return size;
}

// `bytes` as shown_bytes shows them, at `to`; returns their end.
char* put_shown(char* to, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    if (shown_as_code(c)) {
      auto byte = static_cast<unsigned char>(c);
      *to++ = '\\';
      *to++ = 'x';
      *to++ = kHex[byte >> 4];
      *to++ = kHex[byte & 15];
    } else {
      *to++ = c;
    }
  }
  return to;
}

// A finding's text from its parts, made with one allocation at most.
std::string text_of(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text(size, ' ');
  char* to = &text[0];
  for (std::string_view part : parts) to = put(to, part);
  return text;
}

// A finding shows a name whole up to this many bytes, else its first ones
// and its size after the closing quote: the marks of one long run of name
// bytes ("->->->...") each name the rest of the run, and their findings in
// full would be quadratic in the line.
constexpr std::size_t kShownNameBytes = 256;

// " (N bytes)" after a name cut to kShownNameBytes.
struct CutNote {
  char text[40];
  std::size_t size = 0;
  explicit CutNote(std::size_t name_size) {
    if (name_size <= kShownNameBytes) return;
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + name_size % 10);
      name_size /= 10;
    } while (name_size != 0);
    char* to = put(text, "... (");
    while (n != 0) *to++ = digits[--n];
    to = put(to, " bytes)");
    size = static_cast<std::size_t>(to - text);
  }
  std::string_view view() const { return std::string_view(text, size); }
};

// "BEFORE'NAME'AFTER" with the name shown safely, made with one allocation.
std::string quoted_text(std::string_view before, std::string_view name, std::string_view after) {
  const CutNote cut(name.size());
  name = name.substr(0, kShownNameBytes);
  std::string text(before.size() + shown_size(name) + 2 + cut.size + after.size(), '\'');
  char* to = put(&text[0], before) + 1;
  put(put(put_shown(to, name) + 1, cut.view()), after);
  return text;
}

// The decimal text of a level, as std::to_string writes it.
struct LevelText {
  char digits[12];
  std::size_t size = 0;
  explicit LevelText(int level) {
    auto n = static_cast<unsigned>(level);
    if (level < 0) n = 0U - n;
    char* end = digits + sizeof digits;
    char* at = end;
    do {
      *--at = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    if (level < 0) *--at = '-';
    size = static_cast<std::size_t>(end - at);
    std::memmove(digits, at, size);
  }
  std::string_view view() const { return std::string_view(digits, size); }
};

void add(CheckState& state, Finding finding) {
  if (state.rules[static_cast<std::size_t>(finding.rule)]) {
    state.findings.push_back(std::move(finding));
  }
}

// A finding of `rule` at `at`, made in place in the list, its text by
// `text()` only when the rule is on.
template <class Text>
Finding* report(CheckState& state, Rule rule, Place at, Text text) {
  if (!state.rules[static_cast<std::size_t>(rule)]) return nullptr;
  std::string made = text();
  Finding& finding = state.findings.emplace_back();
  finding.rule = rule;
  finding.at = at;
  finding.text = std::move(made);
  return &finding;
}

// The same with a note at `note_at`.
template <class Text>
void report(CheckState& state, Rule rule, Place at, Text text, Place note_at, const char* note) {
  if (Finding* finding = report(state, rule, at, text)) {
    finding->has_note = true;
    finding->note_at = note_at;
    finding->note = note;
  }
}

Finding make(Rule rule, Place at, std::string text) {
  Finding finding;
  finding.rule = rule;
  finding.at = at;
  finding.text = std::move(text);
  return finding;
}

Finding with_note(Finding finding, Place at, const char* note) {
  finding.has_note = true;
  finding.note_at = at;
  finding.note = note;
  return finding;
}

const char* kind_words(UnitKind kind, bool library) {
  if (library) return "default";
  switch (kind) {
    case UnitKind::test_case:
      return "test case";
    case UnitKind::test_step:
      return "test step";
    case UnitKind::default_table:
      return "default";
  }
  return "test";
}

enum class Verdict { pass, fail, inconc, r, pre_pass, pre_fail, pre_inconc };

struct VerdictWord {
  std::string_view text;
  Verdict verdict;
};

constexpr VerdictWord kVerdictWords[] = {
    {"P", Verdict::pass},
    {"PASS", Verdict::pass},
    {"F", Verdict::fail},
    {"FAIL", Verdict::fail},
    {"I", Verdict::inconc},
    {"INCONC", Verdict::inconc},
    {"R", Verdict::r},
    {"(P)", Verdict::pre_pass},
    {"(PASS)", Verdict::pre_pass},
    {"(F)", Verdict::pre_fail},
    {"(FAIL)", Verdict::pre_fail},
    {"(I)", Verdict::pre_inconc},
    {"(INCONC)", Verdict::pre_inconc},
};

// The verdict word that `v` is, or null: its text is the word's own, which
// a finding may quote after its line is gone.
const VerdictWord* read_verdict(std::string_view v) {
  for (const VerdictWord& word : kVerdictWords) {
    if (word.text == v) return &word;
  }
  return nullptr;
}

bool is_preliminary(Verdict verdict) {
  return verdict == Verdict::pre_pass || verdict == Verdict::pre_fail ||
         verdict == Verdict::pre_inconc;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool root_of_case(const UnitState& unit) {
  return unit.kind == UnitKind::test_case && !unit.library && unit.tree == 0;
}

// The latest row is a leaf: nothing below it follows.
void end_leaf(CheckState& state) {
  if (!state.rules[static_cast<std::size_t>(Rule::leaf_without_verdict)]) return;
  UnitState& unit = state.unit;
  const LatestRow& row = unit.latest;
  if (!row.exists || !root_of_case(unit) || row.is_goto || row.is_attach) return;
  if (!unit.path.empty() && unit.path.back().verdict_any) return;
  report(state, Rule::leaf_without_verdict, row.at,
         [&] { return "leaf with no verdict on its path"; });
}

void end_tree(CheckState& state) {
  end_leaf(state);
  state.unit.latest = LatestRow();
  state.unit.path.clear();
  state.unit.first_root = 0;
}

bool on_path(const std::vector<PathRow>& path, std::uint64_t serial) {
  auto it = std::lower_bound(path.begin(), path.end(), serial,
                             [](const PathRow& row, std::uint64_t s) { return row.serial < s; });
  return it != path.end() && it->serial == serial;
}

// The GOTO's finding for a label known before it, if it has one.
bool check_known_goto(const UnitState& unit, const LabelDef& label, const GotoRef& ref,
                      Finding& finding) {
  const std::string_view name = goto_name(unit, ref);
  if (label.tree != unit.tree) {
    finding = with_note(
        make(Rule::goto_other_tree, ref.at, quoted_text("label ", name, " is in another tree")),
        label.at, "label defined here");
    return true;
  }
  if (!label.first_alternative) {
    finding =
        with_note(make(Rule::goto_target, ref.at,
                       quoted_text("GOTO ", name, " lands in the middle of a set of alternatives")),
                  label.at, "label defined here");
    return true;
  }
  if (label.parent != 0 && !on_path(unit.path, label.parent)) {
    finding = with_note(
        make(Rule::goto_target, ref.at,
             quoted_text("GOTO ", name, " lands on a set of alternatives that is not on its path")),
        label.at, "label defined here");
    return true;
  }
  return false;
}

// goto-combined: the text of the row before its first GOTO.
void feed_prefix(LatestRow& row, std::string_view text) {
  using Prefix = LatestRow::Prefix;
  for (char c : text) {
    switch (row.prefix) {
      case Prefix::empty:
        if (c == '[') {
          row.prefix = Prefix::qualifier;
          row.depth = 1;
        } else if (!is_name_blank(c)) {
          row.prefix = Prefix::other;
        }
        break;
      case Prefix::qualifier:
        if (c == '[') ++row.depth;
        if (c == ']' && --row.depth == 0) row.prefix = Prefix::after_qualifier;
        break;
      case Prefix::after_qualifier:
        if (!is_name_blank(c)) row.prefix = Prefix::other;
        break;
      case Prefix::other:
        return;
    }
  }
}

// ... and after the first GOTO's name: only blanks.
void feed_rest(LatestRow& row, std::string_view text) {
  if (!trim_name_blanks(text).empty()) row.combined = true;
}

// The first GOTO of the latest row, at the mark `mark_at` of `text`.
void first_goto(LatestRow& row, std::string_view before_mark, Place mark_at) {
  row.is_goto = true;
  row.after_goto = true;
  row.goto_at = mark_at;
  feed_prefix(row, before_mark);
  if (row.prefix == LatestRow::Prefix::other || row.prefix == LatestRow::Prefix::qualifier) {
    row.combined = true;
  }
}

// `name` begins `offset` bytes into the name of the GOTO `inside_goto` when
// that is not -1.
void add_goto(CheckState& state, std::string_view name, Place at, int inside_goto,
              std::size_t offset, int inside_attach) {
  UnitState& unit = state.unit;
  std::size_t name_at = unit.goto_names.size();
  if (inside_goto >= 0) {
    const GotoRef& outer = unit.gotos[static_cast<std::size_t>(inside_goto)];
    inside_attach = outer.inside_attach;
    if (offset + name.size() <= outer.name_size) {
      name_at = outer.name_at + offset;
    } else {
      unit.goto_names.append(name);
    }
  } else {
    unit.goto_names.append(name);
  }
  // Made in place: a reference with its finding is too big to move.
  GotoRef& ref = unit.gotos.emplace_back();
  ref.name_at = name_at;
  ref.name_size = name.size();
  ref.at = at;
  ref.tree = unit.tree;
  ref.inside_goto = inside_goto;
  ref.inside_attach = inside_attach;
  if (const LabelDef* label = unit.labels.find(name)) {
    ref.checked = true;
    ref.has_finding = check_known_goto(unit, *label, ref, ref.finding);
  }
}

// The marks found so far in one text, for scan_references.
struct MarkScan {
  std::size_t consumed = 0;  // of the text, fed to the goto-combined state
  int inner_goto = -1;       // the latest mark whose name holds the marks before inner_end
  std::size_t inner_goto_name_at = 0;  // where that GOTO's name begins in the text
  int inner_attach = -1;
  std::size_t inner_end = 0;
};

// One mark with a name, found in `text` (which begins at `at`).
void take_mark(CheckState& state, std::string_view text, Place at, const Mark& mark,
               MarkScan& scan) {
  UnitState& unit = state.unit;
  LatestRow& row = unit.latest;
  if (mark.at >= scan.inner_end) {
    scan.inner_goto = -1;
    scan.inner_attach = -1;
  }
  std::size_t name_end = mark.name_at + mark.name_size;
  std::string_view name = text.substr(mark.name_at, mark.name_size);
  Place name_at = moved(at, mark.name_at);
  if (mark.kind == MarkKind::attach) {
    row.is_attach = true;
    unit.path.back().attach = true;
    AttachRef& ref = unit.attaches.emplace_back();
    ref.name.assign(name);
    ref.at = name_at;
    ref.tree = unit.tree;
    scan.inner_attach = static_cast<int>(unit.attaches.size()) - 1;
  } else {
    if (!row.after_goto) {
      first_goto(row, text.substr(scan.consumed, mark.at - scan.consumed), moved(at, mark.at));
      scan.consumed = name_end;
    }
    std::size_t offset = scan.inner_goto >= 0 ? mark.name_at - scan.inner_goto_name_at : 0;
    add_goto(state, name, name_at, scan.inner_goto, offset, scan.inner_attach);
    scan.inner_goto = static_cast<int>(unit.gotos.size()) - 1;
    scan.inner_goto_name_at = mark.name_at;
  }
  scan.inner_end = std::max(scan.inner_end, name_end);
}

// The marks of a statement or continuation text of the latest row. Every
// search goes on right after a mark: whether a name is defined is known
// only at the end of the test or of the file, so a mark found inside the
// name of an earlier one keeps that one as its condition: it counts only
// when that name turns out undefined (see resume_search).
void scan_references(CheckState& state, std::string_view text, Place at, bool statement) {
  LatestRow& row = state.unit.latest;
  bool was_combined = row.combined;
  MarkScan scan;
  if (may_hold_mark(text, statement)) {
    MarkSearch search = start_mark_search(text, statement);
    Mark mark;
    while (next_mark(search, mark)) {
      resume_search(search, mark, false);
      if (mark.name_size != 0) take_mark(state, text, at, mark, scan);
    }
  }
  if (!row.after_goto) {
    feed_prefix(row, text.substr(scan.consumed));
  } else if (scan.consumed < text.size()) {
    feed_rest(row, text.substr(scan.consumed));
  }
  if (row.combined && !was_combined) {
    report(state, Rule::goto_combined, row.goto_at,
           [&] { return "GOTO with another statement in its row"; });
  }
}

// The finding of a GOTO at the end of its test, if it has one.
bool goto_finding(const UnitState& unit, GotoRef& ref, Finding& finding) {
  if (ref.checked) {
    if (ref.has_finding) finding = std::move(ref.finding);
    return ref.has_finding;
  }
  const std::string_view name = goto_name(unit, ref);
  const LabelDef* label = unit.labels.find(name);
  if (label == nullptr) {
    finding = make(Rule::goto_undefined, ref.at, quoted_text("no label ", name, " in this test"));
  } else if (label->tree != ref.tree) {
    finding = with_note(
        make(Rule::goto_other_tree, ref.at, quoted_text("label ", name, " is in another tree")),
        label->at, "label defined here");
  } else {
    finding = with_note(make(Rule::goto_target, ref.at, quoted_text("GOTO ", name, " jumps ahead")),
                        label->at, "label defined here");
  }
  return true;
}

void close_unit_gotos(CheckState& state) {
  UnitState& unit = state.unit;
  for (GotoRef& ref : unit.gotos) {
    if (ref.inside_goto >= 0) {
      const GotoRef& outer = unit.gotos[static_cast<std::size_t>(ref.inside_goto)];
      ref.live = outer.live && unit.labels.find(goto_name(unit, outer)) == nullptr;
    } else {
      ref.live = true;
    }
    Finding finding;
    if (!ref.live || !goto_finding(unit, ref, finding)) continue;
    if (ref.inside_attach >= 0) {
      unit.attaches[static_cast<std::size_t>(ref.inside_attach)].if_undefined.push_back(
          std::move(finding));
    } else {
      add(state, std::move(finding));
    }
  }
}

void close_unit_attaches(CheckState& state) {
  UnitState& unit = state.unit;
  for (AttachRef& ref : unit.attaches) {
    if (const int* tree = unit.tree_index.find(ref.name)) {
      // An attach from inside a tree to itself is no use of it.
      if (*tree != ref.tree) unit.trees[static_cast<std::size_t>(*tree - 1)].used = true;
      continue;
    }
    const std::size_t index = state.attaches.size();
    for (Finding& finding : ref.if_undefined) {
      state.if_undefined.push_back(IfUndefined{index, std::move(finding)});
    }
    // A unit past 32 bits (kNoUnit and beyond) keeps its attaches wide.
    const bool unit_fits = !unit.named || unit.def < SuiteAttach::kNoUnit;
    SuiteAttach& kept = state.attaches.emplace_back();
    keep_name(state.names, state.wide_attaches, index, ref.name, ref.at, kept.name, unit_fits);
    kept.unit =
        unit.named && unit_fits ? static_cast<std::uint32_t>(unit.def) : SuiteAttach::kNoUnit;
    if (unit.named && !unit_fits) state.wide_attaches.back().unit = unit.def;
  }
  for (const TreeDef& tree : unit.trees) {
    if (!tree.used && !tree.name.empty()) {
      report(state, Rule::unused_tree, tree.at,
             [&] { return quoted_text("local tree ", tree.name, " is never attached"); });
    }
  }
}

// A fresh unit, made in place: every field as UnitState sets it, the lists
// emptied but keeping their storage, so that a suite's units neither grow
// them anew nor construct and destroy a state each.
void reset_unit(UnitState& unit) {
  unit.open = false;
  unit.named = false;
  unit.kind = UnitKind::test_case;
  unit.library = false;
  unit.def = 0;
  unit.has_rows = false;
  unit.tree = 0;
  unit.path.clear();
  unit.first_root = 0;
  unit.latest = LatestRow();
  unit.label_seen = false;
  unit.label_at = Place();
  unit.labels.clear();
  unit.tree_index.clear();
  unit.trees.clear();
  unit.gotos.clear();
  unit.goto_names.clear();
  unit.attaches.clear();
}

enum class NameSpace { cases, steps, defaults };

constexpr NameSpace kSpaces[] = {NameSpace::cases, NameSpace::steps, NameSpace::defaults};

bool in_space(const CheckState& state, std::size_t unit, NameSpace space) {
  const UnitDef& def = state.units[unit];
  if (def.name.name_size == 0) return false;
  if (def.name.name_size == KeptName::kWide && unit_name(state, unit).empty()) return false;
  switch (space) {
    case NameSpace::cases:
      return def.kind == UnitKind::test_case;
    case NameSpace::steps:
      return def.kind == UnitKind::test_step;
    case NameSpace::defaults:
      return def.kind == UnitKind::default_table || def.library;
  }
  return false;
}

// A unit's name: test cases, test steps and defaults have a name space
// each; a test step of a default library is in those of both. The names
// are resolved at the end of the file (see SuiteNames).
void define_unit(CheckState& state, UnitKind kind, std::string_view name, Place at) {
  UnitState& unit = state.unit;
  unit.named = true;
  unit.def = state.units.size();
  UnitDef& def = state.units.emplace_back();
  def.kind = kind;
  def.library = unit.library;
  keep_name(state.names, state.wide_units, unit.def, name, at, def.name);
  for (NameSpace space : kSpaces) {
    if (in_space(state, unit.def, space)) ++state.space_sizes[static_cast<std::size_t>(space)];
  }
}

// A word made from a name's first and last eight bytes and its size, which
// orders most names by itself: names are ordered by it first and by their
// bytes (NameOrder) only when it is the same, so that the sort and the
// look-ups compare one word, not the names. Names that give the same word
// cost what comparing their bytes costs, no more.
std::uint64_t name_word(std::string_view name) {
  // Loads of a fixed size only, which the compiler makes in place.
  const char* p = name.data();
  const std::size_t size = name.size();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (size >= 8) {
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + size - 4, 4);
    first = head;
    last = tail;
  } else if (size > 0) {
    first = std::uint64_t{static_cast<unsigned char>(p[0])} |
            std::uint64_t{static_cast<unsigned char>(p[size / 2])} << 8U |
            std::uint64_t{static_cast<unsigned char>(p[size - 1])} << 16U;
  }
  return first ^ (last * 0x9E3779B97F4A7C15U) ^ size;
}

// The first definition of each name of one name space, in the order of
// name_word and then of the names: sorted once at the end of the file,
// n log n compares whatever the names, and no node per name. Each unit is
// one word, 8 bytes: its index in the low `unit_bits` bits (the fewest
// that hold every index) under the high bits of its name's word, spread
// by a multiply so that short names, whose words are small, differ there
// too. Keys whose high bits are equal are ordered by their names and then
// their units.
struct NameIndex {
  std::vector<std::uint64_t> keys;
  std::uint64_t unit_mask = 0;
};

std::uint64_t name_high_bits(std::string_view name, std::uint64_t unit_mask) {
  return name_word(name) * 0xD6E8FEB86659FD93U & ~unit_mask;
}

std::size_t key_unit(const NameIndex& index, std::uint64_t key) {
  return static_cast<std::size_t>(key & index.unit_mask);
}

// A later definition of a name, pointing at the first; once per unit, so
// that a test step of a default library that repeats a test step is not
// reported again among the defaults.
void report_duplicate(CheckState& state, std::size_t later, std::size_t first) {
  UnitDef& def = state.units[later];
  if (def.duplicate) return;
  def.duplicate = true;
  report(
      state, Rule::name_duplicate, unit_place(state, later),
      [&] {
        return quoted_text(text_of({kind_words(def.kind, def.library), " "}),
                           unit_name(state, later), " defined twice");
      },
      unit_place(state, first), "first defined here");
}

// The units of `space` ordered by name, those of one name in file order;
// each later one is a duplicate of the first, and only the first ones stay.
// The keys [begin, end) of `index`, whose high bits are all equal, put in
// the order of their names and then units, at least two of them.
void sort_run(const CheckState& state, NameIndex& index, std::size_t begin, std::size_t end) {
  std::sort(index.keys.begin() + static_cast<std::ptrdiff_t>(begin),
            index.keys.begin() + static_cast<std::ptrdiff_t>(end),
            [&](std::uint64_t a, std::uint64_t b) {
              const std::string_view x = unit_name(state, key_unit(index, a));
              const std::string_view y = unit_name(state, key_unit(index, b));
              if (x.size() != y.size()) return x.size() < y.size();
              int order = x.compare(y);
              return order != 0 ? order < 0 : a < b;
            });
}

NameIndex index_space(CheckState& state, NameSpace space) {
  const std::size_t count = state.units.size();
  NameIndex index;
  const unsigned bits = bit_width(count);
  index.unit_mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::vector<std::uint64_t>& keys = index.keys;
  keys.reserve(state.space_sizes[static_cast<std::size_t>(space)]);
  for (std::size_t i = 0; i < count; ++i) {
    if (in_space(state, i, space)) {
      keys.push_back(name_high_bits(unit_name(state, i), index.unit_mask) | i);
    }
  }
  // By the high bits (and units), then each run of equal high bits by its
  // names; a name's duplicates are in its run, right after its first.
  std::sort(keys.begin(), keys.end());
  const std::uint64_t high = ~index.unit_mask;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i + 1;
    while (end < keys.size() && ((keys[i] ^ keys[end]) & high) == 0) ++end;
    if (end - i > 1) sort_run(state, index, i, end);
    const std::size_t run_kept = kept;
    for (; i < end; ++i) {
      const std::size_t unit = key_unit(index, keys[i]);
      const std::size_t first = kept > run_kept ? key_unit(index, keys[kept - 1]) : kNone;
      if (first != kNone && unit_name(state, first) == unit_name(state, unit)) {
        report_duplicate(state, unit, first);
      } else {
        keys[kept++] = keys[i];
      }
    }
  }
  keys.resize(kept);
  keys.shrink_to_fit();
  return index;
}

// The first definition of `name` in `index`, or kNone.
std::size_t look_up(const CheckState& state, const NameIndex& index, std::string_view name) {
  // The run of keys with the high bits of `name`: mostly one key, found by
  // compares of words; a longer run is searched by its names.
  const std::uint64_t high = name_high_bits(name, index.unit_mask);
  const std::vector<std::uint64_t>& keys = index.keys;
  auto first = std::lower_bound(keys.begin(), keys.end(), high);
  if (first == keys.end() || (*first & ~index.unit_mask) != high) return kNone;
  auto last = first + 1;
  if (last != keys.end() && (*last & ~index.unit_mask) == high) {
    last = std::upper_bound(first, keys.end(), high | index.unit_mask);
    first = std::lower_bound(first, last, name, [&](std::uint64_t key, std::string_view n) {
      return NameOrder()(unit_name(state, key_unit(index, key)), n);
    });
    if (first == last) return kNone;
  }
  const std::size_t unit = key_unit(index, *first);
  return unit_name(state, unit) == name ? unit : kNone;
}

struct SuiteNames {
  NameIndex steps;
  NameIndex defaults;
};

// The name spaces of the suite, and name-duplicate for every later
// definition of a name, in its test name space first.
SuiteNames index_names(CheckState& state) {
  index_space(state, NameSpace::cases);
  SuiteNames names;
  names.steps = index_space(state, NameSpace::steps);
  names.defaults = index_space(state, NameSpace::defaults);
  return names;
}

void attach_uses(CheckState& state, const SuiteNames& names) {
  std::size_t next = 0;  // of state.if_undefined
  for (std::size_t i = 0; i < state.attaches.size(); ++i) {
    const SuiteAttach& ref = state.attaches[i];
    const std::string_view name = kept_name(state.names, state.wide_attaches, i, ref.name);
    std::size_t step = look_up(state, names.steps, name);
    if (step != kNone) {
      // An attach inside the test step itself is no use of it.
      std::size_t from = ref.unit;
      if (ref.unit == SuiteAttach::kNoUnit) {
        from =
            ref.name.name_size == KeptName::kWide ? wide_name(state.wide_attaches, i).unit : kNone;
      }
      if (step != from) state.units[step].used = true;
    } else {
      report(state, Rule::attach_undefined, kept_place(state.wide_attaches, i, ref.name),
             [&] { return quoted_text("no local tree or test step ", name, ""); });
    }
    for (; next < state.if_undefined.size() && state.if_undefined[next].attach == i; ++next) {
      if (step == kNone) add(state, std::move(state.if_undefined[next].finding));
    }
  }
  for (std::size_t i = 0; i < state.defaults_refs.size(); ++i) {
    const DefaultsEntry& entry = state.defaults_refs[i];
    const std::string_view name = kept_name(state.names, state.wide_defaults, i, entry);
    std::size_t def = look_up(state, names.defaults, name);
    if (def != kNone) {
      state.units[def].used = true;
    } else {
      report(state, Rule::default_undefined, kept_place(state.wide_defaults, i, entry),
             [&] { return quoted_text("no default ", name, ""); });
    }
  }
}

void report_unused(CheckState& state) {
  for (std::size_t i = 0; i < state.units.size(); ++i) {
    const UnitDef& def = state.units[i];
    if (def.used || def.kind == UnitKind::test_case) continue;
    const std::string_view name = unit_name(state, i);
    if (name.empty()) continue;
    if (def.library || def.kind == UnitKind::default_table) {
      report(state, Rule::unused_default, unit_place(state, i),
             [&] { return quoted_text("default ", name, " is never referenced"); });
    } else {
      report(state, Rule::unused_step, unit_place(state, i),
             [&] { return quoted_text("test step ", name, " is never attached"); });
    }
  }
}

}  // namespace

const RuleInfo& rule_info(Rule rule) {
  return kRules[static_cast<std::size_t>(rule)];
}

bool find_rule(std::string_view id, Rule& rule) {
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    if (id == kRules[i].id) {
      rule = static_cast<Rule>(i);
      return true;
    }
  }
  return false;
}

RuleSet default_rules() {
  RuleSet set{};
  for (std::size_t i = 0; i < kRuleCount; ++i) set[i] = kRules[i].on_by_default;
  return set;
}

std::string shown_bytes(std::string_view bytes) {
  std::string out(shown_size(bytes), ' ');
  put_shown(&out[0], bytes);
  return out;
}

void check_dynamic_part(CheckState& state) {
  state.dynamic_part = true;
}

void check_default_library(CheckState& state, bool inside) {
  state.in_default_library = inside;
}

void check_begin_unit(CheckState& state, UnitKind kind) {
  check_end_unit(state);
  UnitState& unit = state.unit;
  unit.open = true;
  unit.kind = kind;
  unit.library = kind == UnitKind::test_step && state.in_default_library;
}

void check_unit_name(CheckState& state, UnitKind kind, std::string_view id_text, Place at) {
  // The name's own column: the blanks before it are not part of it.
  std::size_t lead = 0;
  while (lead < id_text.size() && is_name_blank(id_text[lead])) ++lead;
  if (!state.unit.open || state.unit.named) {
    check_begin_unit(state, kind);
  } else if (state.unit.kind != kind && kind != UnitKind::default_table) {
    state.unit.kind = kind;
    state.unit.library = kind == UnitKind::test_step && state.in_default_library;
  }
  // A default's name, as a test's, ends before its parameter list: the name
  // that defaults references, links and tags take (references.h).
  define_unit(state, kind, defined_test_name(id_text), moved(at, lead));
}

void check_defaults_ref(CheckState& state, std::string_view text, Place at) {
  // Entries split at the commas outside parentheses; each name before its "(".
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c != ',' || (depth > 0 && i < text.size())) continue;
    std::string_view entry = text.substr(start, i - start);
    std::string_view name = defined_test_name(entry);
    if (!name.empty()) {
      auto lead = static_cast<std::size_t>(name.data() - entry.data());
      const std::size_t index = state.defaults_refs.size();
      keep_name(state.names, state.wide_defaults, index, name, moved(at, start + lead),
                state.defaults_refs.emplace_back());
    }
    start = i + 1;
    depth = 0;
  }
}

void check_header(CheckState& state, std::string_view text, Place at) {
  UnitState& unit = state.unit;
  if (!unit.open) check_begin_unit(state, UnitKind::test_case);
  end_tree(state);
  unit.tree = static_cast<int>(unit.trees.size()) + 1;
  std::string_view name = first_name(text);
  std::size_t lead = 0;
  while (lead < text.size() && is_name_blank(text[lead])) ++lead;
  Place name_at = moved(at, lead);
  unit.trees.push_back(TreeDef{std::string(name), name_at, false});
  if (name.empty()) return;
  if (const int* first = unit.tree_index.insert(name, unit.tree)) {
    report(
        state, Rule::name_duplicate, name_at,
        [&] { return quoted_text("local tree ", name, " defined twice"); },
        unit.trees[static_cast<std::size_t>(*first - 1)].at, "first defined here");
  }
}

namespace {

// What a row starts from, copied whole.
constexpr LatestRow kNoRow{};

// The rules that look at the latest row of the tree when the row at `line`
// and `level` follows it.
KESTRAFON_NOINLINE void check_after_latest(CheckState& state, Place line, int level) {
  const LatestRow& before = state.unit.latest;
  if (!before.exists) {
    if (level != 0) {
      report(state, Rule::level_jump, line, [&] {
        return text_of({"the tree's first row is at level ", LevelText(level).view(), ", not 0"});
      });
    }
    return;
  }
  if (level <= before.level) return end_leaf(state);
  if (before.final_verdict && !before.not_leaf_reported) {
    report(state, Rule::verdict_not_leaf, before.verdict_at, [&] {
      return text_of({"final verdict '", before.verdict, "' on a row with rows below it"});
    });
  }
  if (static_cast<std::int64_t>(level) > static_cast<std::int64_t>(before.level) + 1) {
    report(state, Rule::level_jump, line, [&] {
      return text_of(
          {"level ", LevelText(level).view(), " after level ", LevelText(before.level).view()});
    });
  }
}

// A behaviour line's label `name`, defined as `def`.
void define_label(CheckState& state, std::string_view name, const LabelDef& def) {
  UnitState& unit = state.unit;
  if (is_digits(name)) {
    report(state, Rule::label_number, def.at,
           [&] { return quoted_text("label ", name, " is only digits"); });
  }
  if (const LabelDef* first = unit.labels.insert(name, def)) {
    report(
        state, Rule::label_duplicate, def.at,
        [&] { return quoted_text("label ", name, " on two behaviour lines"); }, first->at,
        "first defined here");
  }
}

// A final verdict against the preliminary results on its row's path.
void check_final_verdict(CheckState& state, const VerdictWord& word, Place at) {
  UnitState& unit = state.unit;
  PathRow& row = unit.path.back();
  const Verdict verdict = word.verdict;
  if (row.preliminary_fail && verdict != Verdict::fail && verdict != Verdict::r) {
    report(state, Rule::verdict_conflict, at, [&] {
      return text_of({"final verdict '", word.text, "' after a preliminary result (F)"});
    });
  } else if (row.preliminary_inconc && verdict == Verdict::pass) {
    report(state, Rule::verdict_conflict, at, [&] {
      return text_of({"final verdict '", word.text, "' after a preliminary result (I)"});
    });
  } else if (verdict == Verdict::r && !row.preliminary_any && !row.attach && root_of_case(unit)) {
    report(state, Rule::verdict_conflict, at,
           [&] { return "final verdict 'R' with no preliminary result before it"; });
  }
  row.verdict_any = true;
  LatestRow& latest = unit.latest;
  if (latest.final_verdict) return;
  latest.final_verdict = true;
  latest.verdict_at = at;
  latest.verdict = word.text;
  if (latest.is_goto) {
    latest.not_leaf_reported = true;
    report(state, Rule::verdict_not_leaf, at, [&] {
      return text_of({"final verdict '", word.text, "' on a GOTO row"});
    });
  }
}

}  // namespace

namespace {

// The label of the row `serial`, from its "$LabelId" line's text at `at`:
// it stands on the first row of its behaviour line.
KESTRAFON_NOINLINE void take_label(CheckState& state, std::string_view label, Place at,
                                   std::uint64_t serial, std::uint64_t first_alternative,
                                   std::uint64_t parent) {
  UnitState& unit = state.unit;
  std::string_view name = label_name(label);
  if (name.empty() || (unit.label_seen && unit.label_at == at)) return;
  unit.label_seen = true;
  unit.label_at = at;
  Place name_at = moved(at, static_cast<std::size_t>(name.data() - label.data()));
  define_label(state, name,
               LabelDef{name_at, unit.tree, serial, first_alternative == serial, parent});
}

}  // namespace

void check_row_plain(CheckState& state, Place line, int level, std::string_view text, Place text_at,
                     std::string_view label, Place label_at) {
  UnitState& unit = state.unit;
  if (!unit.open) check_begin_unit(state, UnitKind::test_case);
  unit.has_rows = true;
  if (after_latest_may_find(state, level)) check_after_latest(state, line, level);
  std::uint64_t parent = 0;
  std::uint64_t first_alternative = push_row(state, level, parent);
  unit.latest = kNoRow;
  unit.latest.exists = true;
  unit.latest.level = level;
  unit.latest.at = line;
  if (!label.empty()) {
    take_label(state, label, label_at, unit.path.back().serial, first_alternative, parent);
  }
  // may_hold_mark with one pass over the blanks in front: an attach's "+"
  // stands right after them, and no mark byte is a blank. Most texts hold
  // no mark: only the goto-combined state to feed then, which the first
  // byte after the blanks settles unless it opens a qualifier (feed_prefix's
  // first steps).
  std::size_t lead = 0;
  while (lead < text.size() && is_name_blank(text[lead])) ++lead;
  if (lead == text.size()) return;
  if (text[lead] == '+' || find_mark_start(text, lead) != std::string_view::npos) {
    return scan_references(state, text, text_at, true);
  }
  if (text[lead] != '[') {
    unit.latest.prefix = LatestRow::Prefix::other;
  } else {
    feed_prefix(unit.latest, text.substr(lead));
  }
}

void check_continuation(CheckState& state, std::string_view text, Place at) {
  if (!state.unit.latest.exists) return;
  scan_references(state, text, at, false);
}

void check_verdict(CheckState& state, std::string_view text, Place at) {
  std::string_view v = trim_name_blanks(text);
  if (v.empty()) return;
  at = moved(at, static_cast<std::size_t>(v.data() - text.data()));
  const VerdictWord* word = read_verdict(v);
  if (word == nullptr) {
    report(state, Rule::verdict_unknown, at,
           [&] { return quoted_text("unknown verdict ", v, ""); });
    return;
  }
  UnitState& unit = state.unit;
  if (!unit.latest.exists || unit.path.empty()) return;
  if (!is_preliminary(word->verdict)) return check_final_verdict(state, *word, at);
  PathRow& row = unit.path.back();
  row.preliminary_any = true;
  row.verdict_any = true;
  if (word->verdict == Verdict::pre_fail) row.preliminary_fail = true;
  if (word->verdict == Verdict::pre_inconc) row.preliminary_inconc = true;
}

void check_end_unit(CheckState& state) {
  UnitState& unit = state.unit;
  if (!unit.open) return;
  end_tree(state);
  close_unit_gotos(state);
  close_unit_attaches(state);
  if (unit.named && !unit.has_rows) {
    report(state, Rule::empty_test, unit_place(state, unit.def), [&] {
      return quoted_text(text_of({kind_words(unit.kind, unit.library), " "}),
                         unit_name(state, unit.def), " has no behaviour line");
    });
  }
  reset_unit(unit);
}

namespace {

// Where a finding sorts: its place, then its rule, then the order in which
// it was found (in one word with the rule), so that the sort is stable.
struct FindingKey {
  std::int64_t line;
  std::uint64_t column;
  std::uint64_t rule_and_index;
};

bool before(const FindingKey& a, const FindingKey& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.column != b.column) return a.column < b.column;
  return a.rule_and_index < b.rule_and_index;
}

constexpr std::uint64_t kIndexBits = 56;

std::size_t index_of(const FindingKey& key) {
  return static_cast<std::size_t>(key.rule_and_index & ((std::uint64_t{1} << kIndexBits) - 1));
}

constexpr unsigned kRuleBits = 5;
static_assert(kRuleCount <= (1U << kRuleBits), "a rule fits in its bits");

// The widths of the packed key of finding_order: the line's, the column's
// and the index's bits; false when a line is negative or the key and the
// index do not fit in one word.
bool packed_widths(const std::vector<Finding>& found, unsigned& line_bits, unsigned& column_bits,
                   unsigned& index_bits) {
  std::uint64_t lines = 0;
  std::uint64_t columns = 0;
  for (const Finding& f : found) {
    if (f.at.line < 0) return false;
    lines |= static_cast<std::uint64_t>(f.at.line);
    columns |= f.at.column;
  }
  line_bits = bit_width(lines);
  column_bits = bit_width(columns);
  index_bits = bit_width(found.size());
  return line_bits + column_bits + kRuleBits + index_bits <= 64;
}

// One stable pass of a radix sort over the digit of `keys` at `shift`.
void radix_pass(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare,
                unsigned shift) {
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::vector<std::size_t> starts(kBuckets + 1, 0);
  for (std::uint64_t key : keys) ++starts[((key >> shift) & (kBuckets - 1)) + 1];
  for (std::size_t b = 1; b <= kBuckets; ++b) starts[b] += starts[b - 1];
  spare.resize(keys.size());
  for (std::uint64_t key : keys) spare[starts[(key >> shift) & (kBuckets - 1)]++] = key;
  keys.swap(spare);
}

}  // namespace

std::vector<std::size_t> finding_order_plain(const std::vector<Finding>& found) {
  std::vector<FindingKey> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Finding& f = found[i];
    keys.push_back(
        FindingKey{f.at.line, f.at.column, static_cast<std::uint64_t>(f.rule) << kIndexBits | i});
  }
  std::sort(keys.begin(), keys.end(), before);
  std::vector<std::size_t> from(found.size());
  for (std::size_t k = 0; k < keys.size(); ++k) from[k] = index_of(keys[k]);
  return from;
}

std::vector<std::size_t> finding_order(const std::vector<Finding>& found) {
  unsigned line_bits = 0;
  unsigned column_bits = 0;
  unsigned index_bits = 0;
  if (!packed_widths(found, line_bits, column_bits, index_bits)) {
    return finding_order_plain(found);
  }
  // Line, column, rule and index from the high bits down; the index is
  // never sorted on, as each pass keeps the order of equal digits.
  std::vector<std::uint64_t> keys(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Finding& f = found[i];
    std::uint64_t key = static_cast<std::uint64_t>(f.at.line);
    key = key << column_bits | f.at.column;
    key = key << kRuleBits | static_cast<std::uint64_t>(f.rule);
    keys[i] = key << index_bits | i;
  }
  std::vector<std::uint64_t> spare;
  const unsigned top = index_bits + line_bits + column_bits + kRuleBits;
  for (unsigned shift = index_bits; shift < top; shift += 11) radix_pass(keys, spare, shift);
  std::vector<std::size_t> from(found.size());
  const std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
  for (std::size_t k = 0; k < keys.size(); ++k)
    from[k] = static_cast<std::size_t>(keys[k] & index_mask);
  return from;
}

namespace {

// Puts the findings in line, column and rule order, those of one place and
// rule in the order found, moving each into its place along the cycles of
// that order, with no second vector of findings.
void sort_findings(std::vector<Finding>& found) {
  bool sorted = true;
  for (std::size_t i = 1; i < found.size() && sorted; ++i) {
    const Finding& a = found[i - 1];
    const Finding& b = found[i];
    sorted = a.at.line != b.at.line       ? a.at.line < b.at.line
             : a.at.column != b.at.column ? a.at.column < b.at.column
                                          : a.rule <= b.rule;
  }
  if (sorted) return;
  // from[k] names the finding that goes to place k; a place done is marked
  // by naming itself.
  std::vector<std::size_t> from = finding_order(found);
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    Finding held = std::move(found[start]);
    std::size_t to = start;
    for (std::size_t next = from[to]; next != start; next = from[to]) {
      found[to] = std::move(found[next]);
      from[to] = to;
      to = next;
    }
    found[to] = std::move(held);
    from[to] = to;
  }
}

// "FILE:LINE:COLUMN" at `to`; returns its end.
char* put_place(char* to, std::string_view file, Place at) {
  to = put(to, file);
  *to++ = ':';
  if (at.line < 0) *to++ = '-';
  to = store_digits(to, at.line < 0 ? 0 - static_cast<std::uint64_t>(at.line)
                                    : static_cast<std::uint64_t>(at.line));
  *to++ = ':';
  return store_digits(to, at.column);
}

// The bytes of a line of put_place and `text` at most: two numbers of at
// most 20 digits, a sign, and the separators and fixed words.
std::size_t line_room(std::string_view file, std::string_view text, std::string_view more) {
  return file.size() + text.size() + more.size() + 64;
}

// A finding's line at `to`, with room for it (line_room); returns its end.
// Its fixed pieces are constants, which the compiler stores in place.
char* put_finding_line(char* to, std::string_view file, const Finding& finding) {
  const RuleInfo& info = rule_info(finding.rule);
  to = put_place(to, file, finding.at);
  to = info.error ? put(to, ": error: ") : put(to, ": warning: ");
  to = put(to, finding.text);
  to = put(to, " [");
  to = put(to, info.id);
  return put(to, "]\n");
}

char* put_note_line(char* to, std::string_view file, const Finding& finding) {
  to = put_place(to, file, finding.note_at);
  to = put(to, ": note: ");
  to = put(to, finding.note);
  return put(to, "\n");
}

// The line of `put_line` appended to `out`, `room` bytes at most: a usual
// one made on the stack and appended whole, a longer one in `out` itself.
template <class PutLine>
void append_line(std::string& out, std::size_t room, PutLine put_line) {
  char line[512];
  if (room <= sizeof line) {
    char* end = put_line(line);
    out.append(line, static_cast<std::size_t>(end - line));
    return;
  }
  std::size_t start = out.size();
  out.resize(start + room);
  char* end = put_line(&out[start]);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

std::vector<Finding> check_end_file(CheckState& state) {
  check_end_unit(state);
  attach_uses(state, index_names(state));
  report_unused(state);
  if (!state.dynamic_part) {
    report(state, Rule::no_dynamic_part, Place{}, [&] { return "no $DynamicPart in the file"; });
  }
  std::vector<Finding> found = std::move(state.findings);
  sort_findings(found);
  return found;
}

void append_finding(std::string& out, std::string_view file, const Finding& finding) {
  append_line(out, line_room(file, finding.text, rule_info(finding.rule).id),
              [&](char* to) { return put_finding_line(to, file, finding); });
  if (finding.has_note) {
    append_line(out, line_room(file, finding.note, ""),
                [&](char* to) { return put_note_line(to, file, finding); });
  }
}

void append_findings(std::string& out, std::string_view file, const std::vector<Finding>& found) {
  for (const Finding& finding : found) append_finding(out, file, finding);
}

}  // namespace kestrafon
