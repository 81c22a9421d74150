/*
 * Checks a suite as a stream of events, unit by unit and row by row, and collects the mistakes as
 * findings in the shared CheckState. Each row updates the path from its tree's root down to
 * itself, which verdicts, labels and GOTOs are judged against. What depends on later text waits:
 * GOTOs and local trees until the unit ends, attaches to test steps and default references until
 * the file ends. A row has to come before its continuations and verdicts, and the events in file
 * order. The end of the file settles the open references, then sorts the findings by place.
 */
#include "check_rules.h"

#include <algorithm>
#include <utility>

namespace kestrafon {

namespace {

// Indexed by the value of Rule, so the entries must stand in the order of its enumerators. After
// the id come whether a finding is an error (else a warning) and whether the rule is on by
// default.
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

// Names go through shown_bytes, so a control byte in a suite cannot break a finding's line.
std::string quoted(std::string_view name) {
  return "'" + shown_bytes(name) + "'";
}

// The one gate for disabled rules: a finding is dropped here. Findings held back under an
// undefined attach pass it only when they are released.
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

Finding with_note(Finding finding, Place at, std::string note) {
  finding.has_note = true;
  finding.note_at = at;
  finding.note = std::move(note);
  return finding;
}

// `library` wins over `kind`: a test step of a default library is called a default in the
// messages.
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

// The pre_ values are the preliminary results, written in parentheses; the others except unknown
// are final verdicts.
enum class Verdict { unknown, pass, fail, inconc, r, pre_pass, pre_fail, pre_inconc };

// Exact spellings only: "pass" in small letters or "( P )" with inner blanks gives unknown. The
// caller has trimmed the outer blanks.
Verdict read_verdict(std::string_view v) {
  if (v == "P" || v == "PASS") return Verdict::pass;
  if (v == "F" || v == "FAIL") return Verdict::fail;
  if (v == "I" || v == "INCONC") return Verdict::inconc;
  if (v == "R") return Verdict::r;
  if (v == "(P)" || v == "(PASS)") return Verdict::pre_pass;
  if (v == "(F)" || v == "(FAIL)") return Verdict::pre_fail;
  if (v == "(I)" || v == "(INCONC)") return Verdict::pre_inconc;
  return Verdict::unknown;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Tree 0 holds the rows before any header, as check_header numbers the local trees from 1.
bool root_of_case(const UnitState& unit) {
  return unit.kind == UnitKind::test_case && !unit.library && unit.tree == 0;
}

// The latest row is a leaf: nothing below it follows.
void end_leaf(CheckState& state) {
  UnitState& unit = state.unit;
  const LatestRow& row = unit.latest;
  // A GOTO or attach row goes on elsewhere, so it is no leaf. Local trees, test steps and defaults
  // are left out too.
  if (!row.exists || !root_of_case(unit) || row.is_goto || row.is_attach) return;
  // The top of the path is the latest row itself, and its verdict_any includes that of the rows
  // above it, so this one flag speaks for the whole path.
  if (!unit.path.empty() && unit.path.back().verdict_any) return;
  add(state, make(Rule::leaf_without_verdict, row.at, "leaf with no verdict on its path"));
}

// end_leaf reads the latest row and the path, so it must run before they are cleared. Clearing
// first_root makes the next tree's first row start a new set of alternatives. Labels, GOTOs and
// attaches stay until the unit ends.
void end_tree(CheckState& state) {
  end_leaf(state);
  state.unit.latest = LatestRow();
  state.unit.path.clear();
  state.unit.first_root = 0;
}

// Serials rise from the root to the top of the path, because a row gets the next serial as it is
// pushed; the binary search relies on that. With serials 4, 7, 9 on the path, 7 is found, while 8
// stops at 9 and gives false.
bool on_path(const std::vector<PathRow>& path, std::uint64_t serial) {
  auto it = std::lower_bound(path.begin(), path.end(), serial,
                             [](const PathRow& row, std::uint64_t s) { return row.serial < s; });
  return it != path.end() && it->serial == serial;
}

// The GOTO's finding for a label known before it, if it has one.
bool check_known_goto(const UnitState& unit, const LabelDef& label, const GotoRef& ref,
                      Finding& finding) {
  std::string name = quoted(ref.name);
  if (label.tree != unit.tree) {
    finding =
        with_note(make(Rule::goto_other_tree, ref.at, "label " + name + " is in another tree"),
                  label.at, "label defined here");
    return true;
  }
  // A GOTO may only land on the first row of a set of alternatives, not on a later sibling.
  if (!label.first_alternative) {
    finding = with_note(make(Rule::goto_target, ref.at,
                             "GOTO " + name + " lands in the middle of a set of alternatives"),
                        label.at, "label defined here");
    return true;
  }
  // Parent 0 marks a label at the root level, which can be reached from anywhere in its tree.
  // Otherwise the row above the label must be on the GOTO's path, so that the jump goes back to a
  // set it came through.
  if (label.parent != 0 && !on_path(unit.path, label.parent)) {
    finding =
        with_note(make(Rule::goto_target, ref.at,
                       "GOTO " + name + " lands on a set of alternatives that is not on its path"),
                  label.at, "label defined here");
    return true;
  }
  return false;
}

// goto-combined: the text of the row before its first GOTO.
void feed_prefix(LatestRow& row, std::string_view text) {
  using Prefix = LatestRow::Prefix;
  // The state lives in the row, not in this call, so a qualifier may run over several continuation
  // texts. For "[X] " it goes from empty to qualifier, to after_qualifier at the "]", and stays
  // there over the blank; another character makes it other.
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
        // Nested brackets are counted: "[A[1]]" takes the depth to 1, 2, 1 and 0, and only the
        // last "]" ends the qualifier.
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
  // Only blanks and one closed qualifier may stand before a GOTO. A qualifier still open at the
  // mark counts as another statement as well.
  if (row.prefix == LatestRow::Prefix::other || row.prefix == LatestRow::Prefix::qualifier) {
    row.combined = true;
  }
}

// `inside_goto` and `inside_attach` are indexes into the unit's gotos and attaches, or -1 when the
// mark is inside no earlier name.
void add_goto(CheckState& state, std::string_view name, Place at, int inside_goto,
              int inside_attach) {
  UnitState& unit = state.unit;
  GotoRef ref;
  ref.name.assign(name);
  ref.at = at;
  ref.tree = unit.tree;
  ref.inside_goto = inside_goto;
  // A GOTO inside another GOTO's name takes over that one's attach, so the condition carries
  // through any depth of nesting.
  ref.inside_attach = inside_goto >= 0
                          ? unit.gotos[static_cast<std::size_t>(inside_goto)].inside_attach
                          : inside_attach;
  auto label = unit.labels.find(name);
  // A label that is already known must be judged now, while the path is still that of this row; by
  // the end of the unit it is gone. The result is only stored, since the GOTO itself may turn out
  // not to count.
  if (label != unit.labels.end()) {
    ref.checked = true;
    ref.has_finding = check_known_goto(unit, label->second, ref, ref.finding);
  }
  unit.gotos.push_back(std::move(ref));
}

// The marks of a statement or continuation text of the latest row. Every
// search goes on right after a mark: whether a name is defined is known
// only at the end of the test or of the file, so a mark found inside the
// name of an earlier one keeps that one as its condition: it counts only
// when that name turns out undefined (see resume_search).
void scan_references(CheckState& state, std::string_view text, Place at, bool statement) {
  UnitState& unit = state.unit;
  LatestRow& row = unit.latest;
  bool was_combined = row.combined;
  MarkSearch search = start_mark_search(text, statement);
  Mark mark;
  std::size_t consumed = 0;  // of the text, fed to the goto-combined state
  int inner_goto = -1;       // the latest mark whose name holds the marks before inner_end
  int inner_attach = -1;
  std::size_t inner_end = 0;
  while (next_mark(search, mark)) {
    resume_search(search, mark, false);
    // A mark without a name refers to nothing, and does not make the row a GOTO or attach row.
    if (mark.name_size == 0) continue;
    // This mark starts after the end of the names seen so far, so it stands on its own.
    if (mark.at >= inner_end) {
      inner_goto = -1;
      inner_attach = -1;
    }
    std::size_t name_end = mark.name_at + mark.name_size;
    std::string_view name = text.substr(mark.name_at, mark.name_size);
    Place name_at = moved(at, mark.name_at);
    if (mark.kind == MarkKind::attach) {
      row.is_attach = true;
      // The path is not empty here: check_row pushes the row before its text is scanned, and
      // end_tree clears the path and the latest row together. The rows below inherit the flag.
      unit.path.back().attach = true;
      unit.attaches.push_back(AttachRef{std::string(name), name_at, unit.tree, {}});
      inner_attach = static_cast<int>(unit.attaches.size()) - 1;
    } else {
      // Only the first GOTO of the row splits the text into a part before it and a part after it;
      // later ones fall into the part after it.
      if (!row.after_goto) {
        first_goto(row, text.substr(consumed, mark.at - consumed), moved(at, mark.at));
        consumed = name_end;
      }
      add_goto(state, name, name_at, inner_goto, inner_attach);
      inner_goto = static_cast<int>(unit.gotos.size()) - 1;
    }
    // A nested name may end before the outer one: with an outer end of 20 and an inner one of 12,
    // marks up to 20 still count as inside.
    inner_end = std::max(inner_end, name_end);
  }
  // Without a GOTO so far, the rest of the text extends the prefix for a GOTO in a later
  // continuation. After one, whatever is not blank makes the row combined; for a continuation
  // `consumed` is 0, so its whole text is tested.
  if (!row.after_goto) {
    feed_prefix(row, text.substr(consumed));
  } else if (consumed < text.size()) {
    feed_rest(row, text.substr(consumed));
  }
  // A row is scanned once for its statement and again for each continuation; comparing with the
  // earlier state reports it once.
  if (row.combined && !was_combined) {
    add(state, make(Rule::goto_combined, row.goto_at, "GOTO with another statement in its row"));
  }
}

// Decides which GOTOs count and what each one finds. Must run before close_unit_attaches, which
// passes on the findings put into the attaches here.
void close_unit_gotos(CheckState& state) {
  UnitState& unit = state.unit;
  std::vector<bool> live(unit.gotos.size(), false);
  for (std::size_t i = 0; i < unit.gotos.size(); ++i) {
    GotoRef& ref = unit.gotos[i];
    auto label = unit.labels.find(ref.name);
    bool defined = label != unit.labels.end();
    if (ref.inside_goto >= 0) {
      auto outer = static_cast<std::size_t>(ref.inside_goto);
      // A nested GOTO counts only when the outer one counts and its name is no label. The outer
      // one has the smaller index, so its entry in `live` is already final in this single pass.
      live[i] = live[outer] && unit.labels.find(unit.gotos[outer].name) == unit.labels.end();
    } else {
      live[i] = true;
    }
    if (!live[i]) continue;
    Finding finding;
    bool has = false;
    std::string name = quoted(ref.name);
    // The label was known at the GOTO and the verdict on it was stored then, possibly that nothing
    // is wrong. In the branches below the label came later or not at all.
    if (ref.checked) {
      has = ref.has_finding;
      finding = ref.finding;
    } else if (!defined) {
      has = true;
      finding = make(Rule::goto_undefined, ref.at, "no label " + name + " in this test");
    } else if (label->second.tree != ref.tree) {
      has = true;
      finding =
          with_note(make(Rule::goto_other_tree, ref.at, "label " + name + " is in another tree"),
                    label->second.at, "label defined here");
    } else {
      has = true;
      finding = with_note(make(Rule::goto_target, ref.at, "GOTO " + name + " jumps ahead"),
                          label->second.at, "label defined here");
    }
    if (!has) continue;
    // Inside an attach's name the finding holds only if that attach turns out undefined, so it
    // travels with the attach instead of being added.
    if (ref.inside_attach >= 0) {
      unit.attaches[static_cast<std::size_t>(ref.inside_attach)].if_undefined.push_back(
          std::move(finding));
    } else {
      add(state, std::move(finding));
    }
  }
}

// Settles the attaches to local trees and hands the rest to the file's list, as a test step may be
// defined further down. A local tree comes before a test step of the same name.
void close_unit_attaches(CheckState& state) {
  UnitState& unit = state.unit;
  for (AttachRef& ref : unit.attaches) {
    auto tree = unit.tree_index.find(ref.name);
    if (tree != unit.tree_index.end()) {
      // An attach from inside a tree to itself is no use of it.
      if (tree->second != ref.tree) unit.trees[tree->second - 1].used = true;
      continue;
    }
    // The unit's serial goes along so that attach_uses can tell a test step that attaches itself.
    state.attaches.push_back(
        SuiteAttach{std::move(ref.name), ref.at, unit.serial, std::move(ref.if_undefined)});
  }
  for (const TreeDef& tree : unit.trees) {
    if (!tree.used && !tree.name.empty()) {
      add(state, make(Rule::unused_tree, tree.at,
                      "local tree " + quoted(tree.name) + " is never attached"));
    }
  }
}

using NameTable = std::map<std::string, std::size_t, NameOrder>;

// The earlier definition of `name` in `table`, or null.
const UnitDef* earlier(const CheckState& state, const NameTable& table, std::string_view name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &state.units[it->second];
}

// A unit's name: test cases, test steps and defaults have a name space
// each; a test step of a default library is in those of both.
void define_unit(CheckState& state, UnitKind kind, std::string_view name, Place at) {
  UnitState& unit = state.unit;
  unit.named = true;
  unit.name.assign(name);
  unit.at = at;
  std::size_t index = state.units.size();
  // Nameless units are listed too, but get no entry in the name tables, so no reference can reach
  // them.
  state.units.push_back(UnitDef{kind, unit.library, unit.name, at, unit.serial, false});
  if (name.empty()) return;
  bool is_case = kind == UnitKind::test_case;
  bool is_step = kind == UnitKind::test_step;
  bool is_default = kind == UnitKind::default_table || unit.library;
  // Looked up after the push_back above, which may move the units: the pointer has to stay valid
  // until the finding is made.
  const UnitDef* first = nullptr;
  if (is_case) first = earlier(state, state.cases, name);
  if (is_step) first = earlier(state, state.steps, name);
  // Asked only when the steps gave no match, so a library step whose name is in both tables gets
  // one finding, not two.
  if (first == nullptr && is_default) first = earlier(state, state.defaults, name);
  if (first != nullptr) {
    add(state, with_note(make(Rule::name_duplicate, at,
                              std::string(kind_words(kind, unit.library)) + " " + quoted(name) +
                                  " defined twice"),
                         first->at, "first defined here"));
  }
  // emplace leaves an existing entry alone, so the tables keep the first definition; later
  // duplicates and references all lead to that one.
  if (is_case) state.cases.emplace(std::string(name), index);
  if (is_step) state.steps.emplace(std::string(name), index);
  if (is_default) state.defaults.emplace(std::string(name), index);
}

// Runs once all units are closed, because only then are all names known. Marks units as used for
// report_unused.
void attach_uses(CheckState& state) {
  for (SuiteAttach& ref : state.attaches) {
    auto step = state.steps.find(ref.name);
    if (step != state.steps.end()) {
      UnitDef& def = state.units[step->second];
      // A step that attaches itself is not used by that; the reference is still defined.
      if (def.serial != ref.unit) def.used = true;
      continue;
    }
    add(state,
        make(Rule::attach_undefined, ref.at, "no local tree or test step " + quoted(ref.name)));
    // The attach's name is undefined, so the GOTOs found inside it count after all.
    for (Finding& finding : ref.if_undefined) add(state, std::move(finding));
  }
  for (const DefaultsEntry& entry : state.defaults_refs) {
    auto def = state.defaults.find(entry.name);
    if (def != state.defaults.end()) {
      state.units[def->second].used = true;
    } else {
      add(state, make(Rule::default_undefined, entry.at, "no default " + quoted(entry.name)));
    }
  }
}

// Needs the marks set by attach_uses. A library step has one entry in the units for both name
// tables, so an attach or a default reference is enough to make it used. Test cases need no
// reference.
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

// The id must match exactly. `rule` is left untouched when the result is false.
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
    // Through unsigned char, so that bytes from 0x80 are not negative and the shift gives a valid
    // index: 0xE9 has the digits 14 and 9 and is shown as \xE9.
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

// Applies to units begun or named from now on; a unit that already has its name keeps its
// `library` flag.
void check_default_library(CheckState& state, bool inside) {
  state.in_default_library = inside;
}

// Closes the open unit first, so a caller need not end one unit before the next. Units and rows
// draw their serials from one counter.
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
  // A second name starts another unit, even without a begin event between the two.
  if (!state.unit.open || state.unit.named) {
    check_begin_unit(state, kind);
  } else if (state.unit.kind != kind && kind != UnitKind::default_table) {
    // The name's kind replaces the one the unit was opened with, for example the test_case that
    // check_row or check_header assumes when no unit is open.
    state.unit.kind = kind;
    state.unit.library = kind == UnitKind::test_step && state.in_default_library;
  }
  std::string_view name =
      kind == UnitKind::default_table ? trim_name_blanks(id_text) : defined_test_name(id_text);
  define_unit(state, kind, name, moved(at, lead));
}

void check_defaults_ref(CheckState& state, std::string_view text, Place at) {
  // Entries split at the commas outside parentheses; each name before its "(".
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A comma is assumed past the end, so the last entry is handled like the others. In "A(x,y),
    // B" the comma at 3 is inside parentheses, the one at 6 ends the entry for "A", and the
    // assumed one at 9 ends " B", whose name is at offset 8.
    char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    // The end of the text closes the entry even when a parenthesis is still open.
    if (c != ',' || (depth > 0 && i < text.size())) continue;
    std::string_view entry = text.substr(start, i - start);
    std::size_t paren = entry.find('(');
    if (paren != std::string_view::npos) entry = entry.substr(0, paren);
    std::size_t lead = 0;
    while (lead < entry.size() && is_name_blank(entry[lead])) ++lead;
    std::string_view name = trim_name_blanks(entry);
    if (!name.empty()) {
      state.defaults_refs.push_back(DefaultsEntry{std::string(name), moved(at, start + lead)});
    }
    start = i + 1;
    depth = 0;
  }
}

void check_header(CheckState& state, std::string_view text, Place at) {
  UnitState& unit = state.unit;
  if (!unit.open) check_begin_unit(state, UnitKind::test_case);
  // Must come before the tree number changes, as the last leaf is judged by the tree it belongs
  // to.
  end_tree(state);
  // The number is the index in `trees` plus one, which is why lookups subtract 1. A header without
  // a name still gets an entry to keep the two in step.
  unit.tree = static_cast<int>(unit.trees.size()) + 1;
  std::string_view name = first_name(text);
  std::size_t lead = 0;
  while (lead < text.size() && is_name_blank(text[lead])) ++lead;
  Place name_at = moved(at, lead);
  unit.trees.push_back(TreeDef{std::string(name), name_at, false});
  if (name.empty()) return;
  auto first = unit.tree_index.find(name);
  if (first != unit.tree_index.end()) {
    add(state, with_note(make(Rule::name_duplicate, name_at,
                              "local tree " + quoted(name) + " defined twice"),
                         unit.trees[first->second - 1].at, "first defined here"));
    // The name stays with the first tree, while the rows that follow belong to the new tree's
    // number.
    return;
  }
  unit.tree_index.emplace(std::string(name), unit.tree);
}

void check_row(CheckState& state, Place line, int level, std::string_view text, Place text_at,
               std::string_view label, Place label_at) {
  // The reference stays good when a unit is begun below, since state.unit is assigned in place.
  UnitState& unit = state.unit;
  if (!unit.open) check_begin_unit(state, UnitKind::test_case);
  unit.has_rows = true;
  LatestRow& before = unit.latest;
  if (!before.exists) {
    if (level != 0) {
      add(state, make(Rule::level_jump, line,
                      "the tree's first row is at level " + std::to_string(level) + ", not 0"));
    }
  } else {
    if (level > before.level) {
      // Only now is it known that the earlier row has rows below it. One that is also a GOTO was
      // reported by check_verdict already.
      if (before.final_verdict && !before.not_leaf_reported) {
        add(state, make(Rule::verdict_not_leaf, before.verdict_at,
                        "final verdict " + before.verdict + " on a row with rows below it"));
      }
      // In 64 bits, so that the addition cannot overflow. Level 2 after level 1 is fine; level 3
      // is more than 1 + 1 and is reported. Going back up by any number of levels is no jump.
      if (static_cast<std::int64_t>(level) > static_cast<std::int64_t>(before.level) + 1) {
        add(state, make(Rule::level_jump, line,
                        "level " + std::to_string(level) + " after level " +
                            std::to_string(before.level)));
      }
    } else {
      // The new row is not deeper, so the latest one was a leaf. This must happen before the path
      // and the latest row are replaced.
      end_leaf(state);
    }
  }
  // The path: the rows above the new one stay, it goes on top.
  while (!unit.path.empty() && unit.path.back().level >= level) unit.path.pop_back();
  PathRow row;
  row.level = level;
  row.serial = ++state.next_serial;
  std::uint64_t parent = 0;
  std::uint64_t first_alternative;
  if (unit.path.empty()) {
    // Rows with nothing above them are one set of alternatives; the tree's first row leads it, as
    // first_child does under a parent.
    if (unit.first_root == 0) unit.first_root = row.serial;
    first_alternative = unit.first_root;
  } else {
    PathRow& up = unit.path.back();
    parent = up.serial;
    if (up.first_child == 0) up.first_child = row.serial;
    first_alternative = up.first_child;
    // Copied down, so the top of the path knows all results and attaches above it. Siblings do not
    // see each other's, because the earlier one has left the path.
    row.preliminary_fail = up.preliminary_fail;
    row.preliminary_inconc = up.preliminary_inconc;
    row.preliminary_any = up.preliminary_any;
    row.attach = up.attach;
    row.verdict_any = up.verdict_any;
  }
  unit.path.push_back(row);
  unit.latest = LatestRow();
  unit.latest.exists = true;
  unit.latest.level = level;
  unit.latest.at = line;
  // The label stands on the first row of its behaviour line.
  std::string_view name = label_name(label);
  // Several rows of one behaviour line come with the same label place; only the first of them
  // defines the label, else the line would clash with itself.
  bool new_label = !name.empty() && !(unit.label_seen && unit.label_at == label_at);
  if (new_label) {
    unit.label_seen = true;
    unit.label_at = label_at;
    std::size_t lead = 0;
    while (lead < label.size() && is_name_blank(label[lead])) ++lead;
    Place at = moved(label_at, lead);
    if (is_digits(name)) {
      add(state, make(Rule::label_number, at, "label " + quoted(name) + " is only digits"));
    }
    auto first = unit.labels.find(name);
    if (first != unit.labels.end()) {
      add(state, with_note(make(Rule::label_duplicate, at,
                                "label " + quoted(name) + " on two behaviour lines"),
                           first->second.at, "first defined here"));
    } else {
      // Entered before the row's text is scanned, so a GOTO in the same row already finds the
      // label. On a duplicate the first definition stays.
      unit.labels.emplace(std::string(name), LabelDef{at, unit.tree, row.serial,
                                                      first_alternative == row.serial, parent});
    }
  }
  scan_references(state, text, text_at, true);
}

void check_continuation(CheckState& state, std::string_view text, Place at) {
  // With no row in the current tree the text has nothing to belong to and is dropped.
  if (!state.unit.latest.exists) return;
  scan_references(state, text, at, false);
}

// Applies to the latest row, so it must be called before the next row arrives: the rows below copy
// the results when they are created.
void check_verdict(CheckState& state, std::string_view text, Place at) {
  std::size_t lead = 0;
  while (lead < text.size() && is_name_blank(text[lead])) ++lead;
  std::string_view v = trim_name_blanks(text);
  if (v.empty()) return;
  at = moved(at, lead);
  Verdict verdict = read_verdict(v);
  // An unknown verdict is reported even without a row, and leaves the path's results unchanged.
  if (verdict == Verdict::unknown) {
    add(state, make(Rule::verdict_unknown, at, "unknown verdict " + quoted(v)));
    return;
  }
  UnitState& unit = state.unit;
  if (!unit.latest.exists || unit.path.empty()) return;
  PathRow& row = unit.path.back();
  LatestRow& latest = unit.latest;
  if (verdict == Verdict::pre_pass || verdict == Verdict::pre_fail ||
      verdict == Verdict::pre_inconc) {
    row.preliminary_any = true;
    row.verdict_any = true;
    if (verdict == Verdict::pre_fail) row.preliminary_fail = true;
    if (verdict == Verdict::pre_inconc) row.preliminary_inconc = true;
    return;
  }
  std::string shown = quoted(v);
  // After (F) only a final F or R agrees. After (I) only P conflicts, so F is still accepted.
  if (row.preliminary_fail && verdict != Verdict::fail && verdict != Verdict::r) {
    add(state, make(Rule::verdict_conflict, at,
                    "final verdict " + shown + " after a preliminary result (F)"));
  } else if (row.preliminary_inconc && verdict == Verdict::pass) {
    add(state, make(Rule::verdict_conflict, at,
                    "final verdict " + shown + " after a preliminary result (I)"));
  } else if (verdict == Verdict::r && !row.preliminary_any && !row.attach && root_of_case(unit)) {
    add(state,
        make(Rule::verdict_conflict, at, "final verdict 'R' with no preliminary result before it"));
  }
  row.verdict_any = true;
  // The row keeps its first final verdict; further ones are only checked for conflicts above.
  if (latest.final_verdict) return;
  latest.final_verdict = true;
  latest.verdict_at = at;
  latest.verdict = shown;
  if (latest.is_goto) {
    // Keeps check_row from reporting the same verdict again when a row follows below this one.
    latest.not_leaf_reported = true;
    add(state, make(Rule::verdict_not_leaf, at, "final verdict " + shown + " on a GOTO row"));
  }
}

// Does nothing when no unit is open. The order matters: the last leaf needs the tree's path, and
// the GOTOs must put their findings into the attaches before those are passed on.
void check_end_unit(CheckState& state) {
  UnitState& unit = state.unit;
  if (!unit.open) return;
  end_tree(state);
  close_unit_gotos(state);
  close_unit_attaches(state);
  // A unit that was never named gives no finding here.
  if (unit.named && !unit.has_rows) {
    add(state, make(Rule::empty_test, unit.at,
                    std::string(kind_words(unit.kind, unit.library)) + " " + quoted(unit.name) +
                        " has no behaviour line"));
  }
  unit = UnitState();
}

// The open unit is closed first, so its attaches reach the file's list; then the uses are marked,
// then what is left unused is reported. The findings are moved out of the state.
std::vector<Finding> check_end_file(CheckState& state) {
  check_end_unit(state);
  attach_uses(state);
  report_unused(state);
  if (!state.dynamic_part) {
    add(state, make(Rule::no_dynamic_part, Place{}, "no $DynamicPart in the file"));
  }
  std::vector<Finding> found = std::move(state.findings);
  // Needed because findings made at the end of a unit or of the file refer to earlier places. The
  // sort is stable: the same place and rule keep the order in which they were found.
  std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
    if (a.at.line != b.at.line) return a.at.line < b.at.line;
    if (a.at.column != b.at.column) return a.at.column < b.at.column;
    return a.rule < b.rule;
  });
  return found;
}

// Gives lines such as "a.mp:12:3: error: no label 'L' in this test [goto-undefined]". A note
// follows on its own line, with its own place and no rule id. `file` is written as it is given.
void append_findings(std::string& out, std::string_view file, const std::vector<Finding>& found) {
  for (const Finding& finding : found) {
    const RuleInfo& info = rule_info(finding.rule);
    out.append(file);
    out += ':' + std::to_string(finding.at.line) + ':' + std::to_string(finding.at.column) + ": ";
    out += info.error ? "error: " : "warning: ";
    out += finding.text;
    out += " [";
    out += info.id;
    out += "]\n";
    if (!finding.has_note) continue;
    out.append(file);
    out += ':' + std::to_string(finding.note_at.line) + ':' +
           std::to_string(finding.note_at.column) + ": note: " + finding.note + "\n";
  }
}

}  // namespace kestrafon
