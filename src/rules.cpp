#include "rules.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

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

// A finding's text from its parts, made with one allocation at most.
std::string text_of(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text.append(part);
  return text;
}

// A name is shown whole up to kShownNameMost bytes, else its first ones and
// its size: a text of many marks has as many findings, each of which may
// name the rest of the text, and the findings stay linear in the text.
constexpr std::size_t kShownNameMost = 256;

std::string quoted(std::string_view name) {
  if (name.size() <= kShownNameMost) return text_of({"'", shown_bytes(name), "'"});
  std::string shown = shown_bytes(name.substr(0, kShownNameMost));
  std::string size = std::to_string(name.size());
  return text_of({"'", shown, "'... (", size, " bytes)"});
}

void add(CheckState& state, Finding finding) {
  if (state.rules[static_cast<std::size_t>(finding.rule)]) {
    state.findings.push_back(std::move(finding));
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
  UnitState& unit = state.unit;
  const LatestRow& row = unit.latest;
  if (!row.exists || !root_of_case(unit) || row.is_goto || row.is_attach) return;
  if (!unit.path.empty() && unit.path.back().verdict_any) return;
  add(state, make(Rule::leaf_without_verdict, row.at, "leaf with no verdict on its path"));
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
  if (label.tree != unit.tree) {
    finding =
        with_note(make(Rule::goto_other_tree, ref.at,
                       text_of({"label ", quoted(goto_name(unit, ref)), " is in another tree"})),
                  label.at, "label defined here");
    return true;
  }
  if (!label.first_alternative) {
    finding = with_note(make(Rule::goto_target, ref.at,
                             text_of({"GOTO ", quoted(goto_name(unit, ref)),
                                      " lands in the middle of a set of alternatives"})),
                        label.at, "label defined here");
    return true;
  }
  if (label.parent != 0 && !on_path(unit.path, label.parent)) {
    finding = with_note(make(Rule::goto_target, ref.at,
                             text_of({"GOTO ", quoted(goto_name(unit, ref)),
                                      " lands on a set of alternatives that is not on its path"})),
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

void add_goto(CheckState& state, std::string_view name, Place at, int inside_goto,
              int inside_attach) {
  UnitState& unit = state.unit;
  GotoRef ref;
  const char* end = name.data() + name.size();
  if (unit.goto_name_end == end && unit.gotos.back().name_size >= name.size()) {
    const GotoRef& outer = unit.gotos.back();
    ref.name_at = outer.name_at + outer.name_size - name.size();
  } else {
    ref.name_at = unit.goto_names.size();
    unit.goto_names.append(name);
  }
  ref.name_size = name.size();
  unit.goto_name_end = end;
  ref.at = at;
  ref.tree = unit.tree;
  ref.inside_goto = inside_goto;
  ref.inside_attach = inside_goto >= 0
                          ? unit.gotos[static_cast<std::size_t>(inside_goto)].inside_attach
                          : inside_attach;
  if (const LabelDef* label = unit.labels.find(name)) {
    ref.checked = true;
    ref.has_finding = check_known_goto(unit, *label, ref, ref.finding);
  }
  unit.gotos.push_back(std::move(ref));
}

// The marks found so far in one text, for scan_references.
struct MarkScan {
  std::size_t consumed = 0;  // of the text, fed to the goto-combined state
  int inner_goto = -1;       // the latest mark whose name holds the marks before inner_end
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
    unit.attaches.push_back(AttachRef{std::string(name), name_at, unit.tree, {}});
    scan.inner_attach = static_cast<int>(unit.attaches.size()) - 1;
  } else {
    if (!row.after_goto) {
      first_goto(row, text.substr(scan.consumed, mark.at - scan.consumed), moved(at, mark.at));
      scan.consumed = name_end;
    }
    add_goto(state, name, name_at, scan.inner_goto, scan.inner_attach);
    scan.inner_goto = static_cast<int>(unit.gotos.size()) - 1;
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
  state.unit.goto_name_end = nullptr;  // names share bytes within one text only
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
    add(state, make(Rule::goto_combined, row.goto_at, "GOTO with another statement in its row"));
  }
}

// The finding of a GOTO at the end of its test, if it has one.
bool goto_finding(const UnitState& unit, GotoRef& ref, Finding& finding) {
  if (ref.checked) {
    if (ref.has_finding) finding = std::move(ref.finding);
    return ref.has_finding;
  }
  const LabelDef* label = unit.labels.find(goto_name(unit, ref));
  std::string name = quoted(goto_name(unit, ref));
  if (label == nullptr) {
    finding = make(Rule::goto_undefined, ref.at, text_of({"no label ", name, " in this test"}));
  } else if (label->tree != ref.tree) {
    finding = with_note(
        make(Rule::goto_other_tree, ref.at, text_of({"label ", name, " is in another tree"})),
        label->at, "label defined here");
  } else {
    finding = with_note(make(Rule::goto_target, ref.at, text_of({"GOTO ", name, " jumps ahead"})),
                        label->at, "label defined here");
  }
  return true;
}

void close_unit_gotos(CheckState& state) {
  UnitState& unit = state.unit;
  std::vector<bool> live(unit.gotos.size(), false);
  for (std::size_t i = 0; i < unit.gotos.size(); ++i) {
    GotoRef& ref = unit.gotos[i];
    if (ref.inside_goto >= 0) {
      auto outer = static_cast<std::size_t>(ref.inside_goto);
      live[i] = live[outer] && unit.labels.find(goto_name(unit, unit.gotos[outer])) == nullptr;
    } else {
      live[i] = true;
    }
    Finding finding;
    if (!live[i] || !goto_finding(unit, ref, finding)) continue;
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
    for (Finding& finding : ref.if_undefined) {
      state.if_undefined.push_back(IfUndefined{state.attaches.size(), std::move(finding)});
    }
    state.attaches.push_back(SuiteAttach{std::move(ref.name), ref.at, unit.serial});
  }
  for (const TreeDef& tree : unit.trees) {
    if (!tree.used && !tree.name.empty()) {
      add(state, make(Rule::unused_tree, tree.at,
                      text_of({"local tree ", quoted(tree.name), " is never attached"})));
    }
  }
}

// A fresh unit that keeps the storage of the path, the references and the
// trees of the one before, so that a suite's units do not grow them anew.
void reset_unit(UnitState& unit) {
  std::vector<PathRow> path = std::move(unit.path);
  std::vector<GotoRef> gotos = std::move(unit.gotos);
  std::string goto_names = std::move(unit.goto_names);
  std::vector<AttachRef> attaches = std::move(unit.attaches);
  std::vector<TreeDef> trees = std::move(unit.trees);
  TestNames<LabelDef> labels = std::move(unit.labels);
  TestNames<int> tree_index = std::move(unit.tree_index);
  path.clear();
  gotos.clear();
  goto_names.clear();
  attaches.clear();
  trees.clear();
  labels.clear();
  tree_index.clear();
  unit = UnitState();
  unit.path = std::move(path);
  unit.gotos = std::move(gotos);
  unit.goto_names = std::move(goto_names);
  unit.attaches = std::move(attaches);
  unit.trees = std::move(trees);
  unit.labels = std::move(labels);
  unit.tree_index = std::move(tree_index);
}

// A unit's name: test cases, test steps and defaults have a name space
// each; a test step of a default library is in those of both. The names
// are resolved at the end of the file (see SuiteNames).
void define_unit(CheckState& state, UnitKind kind, std::string_view name, Place at) {
  UnitState& unit = state.unit;
  unit.named = true;
  unit.name.assign(name);
  unit.at = at;
  UnitDef def;
  def.name = unit.name;
  def.at = at;
  def.serial = unit.serial;
  def.kind = kind;
  def.library = unit.library;
  state.units.push_back(std::move(def));
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first definition of each name of one name space, as indices into the
// units ordered by name: sorted once at the end of the file, n log n
// compares of names whatever the names, and no node per name.
using NameIndex = std::vector<std::size_t>;

enum class NameSpace { cases, steps, defaults };

bool in_space(const UnitDef& def, NameSpace space) {
  if (def.name.empty()) return false;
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

// A later definition of a name, pointing at the first; once per unit, so
// that a test step of a default library that repeats a test step is not
// reported again among the defaults.
void report_duplicate(CheckState& state, std::size_t later, std::size_t first) {
  UnitDef& def = state.units[later];
  if (def.duplicate) return;
  def.duplicate = true;
  add(state, with_note(make(Rule::name_duplicate, def.at,
                            text_of({kind_words(def.kind, def.library), " ", quoted(def.name),
                                     " defined twice"})),
                       state.units[first].at, "first defined here"));
}

// The units of `space` ordered by name, those of one name in file order;
// each later one is a duplicate of the first, and only the first ones stay.
NameIndex index_space(CheckState& state, NameSpace space) {
  const std::vector<UnitDef>& units = state.units;
  NameIndex index;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (in_space(units[i], space)) index.push_back(i);
  }
  std::sort(index.begin(), index.end(), [&units](std::size_t a, std::size_t b) {
    const std::string& x = units[a].name;
    const std::string& y = units[b].name;
    if (x.size() != y.size()) return x.size() < y.size();
    int order = x.compare(y);
    return order != 0 ? order < 0 : a < b;
  });
  std::size_t kept = 0;
  for (std::size_t i : index) {
    if (kept > 0 && units[index[kept - 1]].name == units[i].name) {
      report_duplicate(state, i, index[kept - 1]);
    } else {
      index[kept++] = i;
    }
  }
  index.resize(kept);
  index.shrink_to_fit();
  return index;
}

// The first definition of `name` in `index`, or kNone.
std::size_t look_up(const std::vector<UnitDef>& units, const NameIndex& index,
                    std::string_view name) {
  auto it = std::lower_bound(
      index.begin(), index.end(), name,
      [&units](std::size_t i, std::string_view n) { return NameOrder()(units[i].name, n); });
  return it != index.end() && units[*it].name == name ? *it : kNone;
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
    std::size_t step = look_up(state.units, names.steps, ref.name);
    if (step != kNone) {
      UnitDef& def = state.units[step];
      if (def.serial != ref.unit) def.used = true;
    } else {
      add(state,
          make(Rule::attach_undefined, ref.at, "no local tree or test step " + quoted(ref.name)));
    }
    for (; next < state.if_undefined.size() && state.if_undefined[next].attach == i; ++next) {
      if (step == kNone) add(state, std::move(state.if_undefined[next].finding));
    }
  }
  for (const DefaultsEntry& entry : state.defaults_refs) {
    std::size_t def = look_up(state.units, names.defaults, entry.name);
    if (def != kNone) {
      state.units[def].used = true;
    } else {
      add(state, make(Rule::default_undefined, entry.at, "no default " + quoted(entry.name)));
    }
  }
}

void report_unused(CheckState& state) {
  for (const UnitDef& def : state.units) {
    if (def.used || def.name.empty() || def.kind == UnitKind::test_case) continue;
    if (def.library || def.kind == UnitKind::default_table) {
      add(state, make(Rule::unused_default, def.at,
                      "default " + quoted(def.name) + " is never referenced"));
    } else {
      add(state,
          make(Rule::unused_step, def.at, "test step " + quoted(def.name) + " is never attached"));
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
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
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
  unit.serial = ++state.next_serial;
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
      state.defaults_refs.push_back(DefaultsEntry{std::string(name), moved(at, start + lead)});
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
    add(state,
        with_note(
            make(Rule::name_duplicate, name_at, "local tree " + quoted(name) + " defined twice"),
            unit.trees[static_cast<std::size_t>(*first - 1)].at, "first defined here"));
  }
}

namespace {

// What a row starts from, copied whole.
constexpr LatestRow kNoRow{};

// The rules that look at the latest row of the tree when the row at `line`
// and `level` follows it.
void check_after_latest(CheckState& state, Place line, int level) {
  const LatestRow& before = state.unit.latest;
  if (!before.exists) {
    if (level != 0) {
      add(state,
          make(Rule::level_jump, line,
               text_of({"the tree's first row is at level ", std::to_string(level), ", not 0"})));
    }
    return;
  }
  if (level <= before.level) return end_leaf(state);
  if (before.final_verdict && !before.not_leaf_reported) {
    add(state, make(Rule::verdict_not_leaf, before.verdict_at,
                    text_of({"final verdict '", before.verdict, "' on a row with rows below it"})));
  }
  if (static_cast<std::int64_t>(level) > static_cast<std::int64_t>(before.level) + 1) {
    add(state, make(Rule::level_jump, line,
                    text_of({"level ", std::to_string(level), " after level ",
                             std::to_string(before.level)})));
  }
}

// The path: the rows above the new one at `level` stay, it goes on top,
// with what its parent's path holds. Returns the serial of the first
// alternative of its set and sets `parent` (0 for the level-0 set).
std::uint64_t push_row(CheckState& state, int level, std::uint64_t& parent) {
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

// A behaviour line's label `name`, defined as `def`.
void define_label(CheckState& state, std::string_view name, const LabelDef& def) {
  UnitState& unit = state.unit;
  if (is_digits(name)) {
    add(state,
        make(Rule::label_number, def.at, text_of({"label ", quoted(name), " is only digits"})));
  }
  if (const LabelDef* first = unit.labels.insert(name, def)) {
    add(state, with_note(make(Rule::label_duplicate, def.at,
                              text_of({"label ", quoted(name), " on two behaviour lines"})),
                         first->at, "first defined here"));
  }
}

// A final verdict against the preliminary results on its row's path.
void check_final_verdict(CheckState& state, const VerdictWord& word, Place at) {
  UnitState& unit = state.unit;
  PathRow& row = unit.path.back();
  const Verdict verdict = word.verdict;
  if (row.preliminary_fail && verdict != Verdict::fail && verdict != Verdict::r) {
    add(state, make(Rule::verdict_conflict, at,
                    text_of({"final verdict '", word.text, "' after a preliminary result (F)"})));
  } else if (row.preliminary_inconc && verdict == Verdict::pass) {
    add(state, make(Rule::verdict_conflict, at,
                    text_of({"final verdict '", word.text, "' after a preliminary result (I)"})));
  } else if (verdict == Verdict::r && !row.preliminary_any && !row.attach && root_of_case(unit)) {
    add(state,
        make(Rule::verdict_conflict, at, "final verdict 'R' with no preliminary result before it"));
  }
  row.verdict_any = true;
  LatestRow& latest = unit.latest;
  if (latest.final_verdict) return;
  latest.final_verdict = true;
  latest.verdict_at = at;
  latest.verdict = word.text;
  if (latest.is_goto) {
    latest.not_leaf_reported = true;
    add(state, make(Rule::verdict_not_leaf, at,
                    text_of({"final verdict '", word.text, "' on a GOTO row"})));
  }
}

}  // namespace

void check_row(CheckState& state, Place line, int level, std::string_view text, Place text_at,
               std::string_view label, Place label_at) {
  UnitState& unit = state.unit;
  if (!unit.open) check_begin_unit(state, UnitKind::test_case);
  unit.has_rows = true;
  check_after_latest(state, line, level);
  std::uint64_t parent = 0;
  std::uint64_t first_alternative = push_row(state, level, parent);
  std::uint64_t serial = unit.path.back().serial;
  unit.latest = kNoRow;
  unit.latest.exists = true;
  unit.latest.level = level;
  unit.latest.at = line;
  // The label stands on the first row of its behaviour line.
  std::string_view name = label.empty() ? label : label_name(label);
  if (!name.empty() && !(unit.label_seen && unit.label_at == label_at)) {
    unit.label_seen = true;
    unit.label_at = label_at;
    Place at = moved(label_at, static_cast<std::size_t>(name.data() - label.data()));
    define_label(state, name, LabelDef{at, unit.tree, serial, first_alternative == serial, parent});
  }
  // Most texts hold no mark: only the goto-combined state to feed then.
  if (may_hold_mark(text, true)) {
    scan_references(state, text, text_at, true);
  } else {
    feed_prefix(unit.latest, text);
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
    add(state, make(Rule::verdict_unknown, at, text_of({"unknown verdict ", quoted(v)})));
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
    add(state, make(Rule::empty_test, unit.at,
                    std::string(kind_words(unit.kind, unit.library)) + " " + quoted(unit.name) +
                        " has no behaviour line"));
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

// Puts the findings in line, column and rule order, those of one place and
// rule in the order found: the keys are sorted, and the findings moved into
// their places along the cycles of that order, with no second vector.
void sort_findings(std::vector<Finding>& found) {
  std::vector<FindingKey> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Finding& f = found[i];
    keys.push_back(
        FindingKey{f.at.line, f.at.column, static_cast<std::uint64_t>(f.rule) << kIndexBits | i});
  }
  if (std::is_sorted(keys.begin(), keys.end(), before)) return;
  std::sort(keys.begin(), keys.end(), before);
  // keys[k] names the finding that goes to place k; a place done is
  // marked by its key naming the place itself.
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (index_of(keys[start]) == start) continue;
    Finding held = std::move(found[start]);
    std::size_t to = start;
    for (std::size_t from = index_of(keys[to]); from != start; from = index_of(keys[to])) {
      found[to] = std::move(found[from]);
      keys[to].rule_and_index = to;
      to = from;
    }
    found[to] = std::move(held);
    keys[to].rule_and_index = to;
  }
}

// The decimal digits of `n` at `to`, which has room for 20; returns their end.
char* put_number(char* to, std::uint64_t n) {
  char digits[20];
  std::size_t size = 0;
  do {
    digits[sizeof digits - ++size] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::memcpy(to, digits + sizeof digits - size, size);
  return to + size;
}

char* put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// "FILE:LINE:COLUMN: " and the pieces, appended with one growth of `out`.
void append_line(std::string& out, std::string_view file, Place at,
                 std::initializer_list<std::string_view> pieces) {
  // Two numbers of at most 20 digits, a sign and the separators.
  std::size_t room = file.size() + 45;
  for (std::string_view piece : pieces) room += piece.size();
  std::size_t start = out.size();
  out.resize(start + room);
  char* to = put(&out[start], file);
  *to++ = ':';
  if (at.line < 0) *to++ = '-';
  to = put_number(to, at.line < 0 ? 0 - static_cast<std::uint64_t>(at.line)
                                  : static_cast<std::uint64_t>(at.line));
  *to++ = ':';
  to = put_number(to, at.column);
  to = put(to, ": ");
  for (std::string_view piece : pieces) to = put(to, piece);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace

std::vector<Finding> check_end_file(CheckState& state) {
  check_end_unit(state);
  attach_uses(state, index_names(state));
  report_unused(state);
  if (!state.dynamic_part) {
    add(state, make(Rule::no_dynamic_part, Place{}, "no $DynamicPart in the file"));
  }
  std::vector<Finding> found = std::move(state.findings);
  sort_findings(found);
  return found;
}

void append_finding(std::string& out, std::string_view file, const Finding& finding) {
  const RuleInfo& info = rule_info(finding.rule);
  std::string_view kind = info.error ? "error: " : "warning: ";
  std::string_view id = info.id;
  append_line(out, file, finding.at, {kind, finding.text, " [", id, "]\n"});
  if (finding.has_note) append_line(out, file, finding.note_at, {"note: ", finding.note, "\n"});
}

void append_findings(std::string& out, std::string_view file, const std::vector<Finding>& found) {
  for (const Finding& finding : found) append_finding(out, file, finding);
}

}  // namespace kestrafon
