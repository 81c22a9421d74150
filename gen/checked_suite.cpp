/*
 * Builds a suite in memory that follows the checker's rules and, on request, adds known faults
 * with their positions. Random trees of rows are drawn first and written afterwards, one test case
 * and one test step per round, until the wanted size is reached; the defaults they refer to come
 * next, then the faults. All text passes through one output object whose line count gives the
 * faults their line numbers. One random generator is handed through every draw, so an added,
 * dropped or reordered draw changes everything generated after it.
 */
#include "checked_suite.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace kestrafon_bench {

namespace {

// Test cases take these in turn for their DEF_ references, and one default is written for each of
// the six, so both loops must agree with the size of this array.
const char* const kGroups[] = {"CONNECTION", "DATA", "DISCONNECT", "RESET", "FLOW", "ERROR"};
// Rows pick an entry with a fixed range of 0 to 8, so a change in the number of events needs the
// same change there.
const char* const kEvents[] = {"L ! CR",       "L ? CC",          "U ! DATAreq",
                               "U ? DATAind",  "L ? DT",          "L ! AK",
                               "START T_Resp", "?TIMEOUT T_Resp", "L ? OTHERWISE"};

// Both ends are included, and lo must not exceed hi. The standard leaves the distribution's
// algorithm to the library, so one seed may give different suites with different standard
// libraries.
int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool chance(std::mt19937& rng, double p) {
  return std::bernoulli_distribution(p)(rng);
}

// The suite as it is written, counting its lines.
struct Out {
  std::string text;
  std::int64_t lines = 0;
  std::vector<PlantedFault> faults;
};

// Takes exactly one line without its line end: a newline inside it would leave the count too low
// and shift every fault planted later.
void put(Out& out, std::string_view line) {
  out.text.append(line);
  out.text.push_back('\n');
  ++out.lines;
}

// Plants a fault found on the next line written, at `column`.
void plant_next(Out& out, std::uint64_t column, const char* rule) {
  // The count holds the lines already written, so the next one is count + 1. Call this before
  // writing the faulty line.
  out.faults.push_back(PlantedFault{out.lines + 1, column, rule});
}

struct Row {
  int level = 0;
  std::string label;
  std::string text;
  std::string verdict;
};

// Always writes six lines, with empty tags for a missing label or verdict. The fault positions
// rely on this: from the count before the call, the label is at +2, the text at +3 and the verdict
// at +5.
void put_row(Out& out, const Row& row) {
  put(out, "$BehaviourLine");
  put(out, row.label.empty() ? "$LabelId" : "$LabelId " + row.label);
  put(out, "$Line [" + std::to_string(row.level) + "] " + row.text);
  put(out, "$Cref");
  put(out, row.verdict.empty() ? "$VerdictId" : "$VerdictId " + row.verdict);
  put(out, "$End_BehaviourLine");
}

// The levels of a tree: from 0, one deeper, the same, or back.
std::vector<int> tree_levels(std::mt19937& rng, int rows, int max_level) {
  std::vector<int> levels;
  int level = 0;
  for (int i = 0; i < rows; ++i) {
    levels.push_back(level);
    int step = uniform(rng, 0, 99);
    // Of 100 draws about 70 go one level deeper, 15 stay and 15 go back; at the deepest level the
    // first 70 stay as well. Going down by a single level is what keeps level jumps out.
    if (step < 70 && level < max_level) {
      ++level;
    } else if (step >= 85) {
      // The inner maximum keeps the range valid at level 0, where going back means staying.
      level = uniform(rng, 0, std::max(level - 1, 0));
    }
  }
  return levels;
}

// What a path holds, for the verdicts below it.
struct PathEntry {
  int level = 0;
  std::string first_label;  // the label of the first alternative of its set, or empty
  bool fail = false;        // a (F) on the path up to here
  bool inconc = false;
};

// A tree whose rows follow the rules: labels only on first alternatives,
// GOTOs back to one of them on the path (leaves, without verdict), final
// verdicts only on leaves and allowed by the preliminary ones above them.
std::vector<Row> tree_rows(std::mt19937& rng, int rows, int max_level, int& labels) {
  std::vector<int> levels = tree_levels(rng, rows, max_level);
  std::vector<Row> out;
  std::vector<PathEntry> path;
  std::vector<bool> first_at(static_cast<std::size_t>(max_level) + 2, true);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    int level = levels[i];
    // A row is a leaf when the next one is not deeper, or when there is none.
    bool leaf = i + 1 == levels.size() || levels[i + 1] <= level;
    while (!path.empty() && path.back().level >= level) path.pop_back();
    // A new parent: the next row below it is a first alternative.
    for (std::size_t l = static_cast<std::size_t>(level) + 1; l < first_at.size(); ++l) {
      // For levels 0 1 1 0 1, the second row is a first alternative and the third is not; the
      // fourth row opens a new set below itself, so the fifth is first again.
      first_at[l] = true;
    }
    bool first = first_at[static_cast<std::size_t>(level)];
    first_at[static_cast<std::size_t>(level)] = false;
    PathEntry entry;
    entry.level = level;
    if (!path.empty()) {
      entry.fail = path.back().fail;
      entry.inconc = path.back().inconc;
    }
    Row row;
    row.level = level;
    row.text = kEvents[uniform(rng, 0, 8)];
    if (first && chance(rng, 0.3)) row.label = "L" + std::to_string(++labels);
    entry.first_label = first ? row.label : std::string();
    // The first alternatives of the sets on the path, this row's set included.
    std::vector<std::string> targets;
    for (const PathEntry& up : path) {
      // Only ancestors that are themselves first alternatives with a label get in here, which
      // keeps every GOTO on a permitted target.
      if (!up.first_label.empty()) targets.push_back(up.first_label);
    }
    // A labelled leaf may therefore also jump to itself.
    if (!row.label.empty()) targets.push_back(row.label);
    if (leaf && !targets.empty() && chance(rng, 0.15)) {
      const std::string& target =
          targets[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(targets.size()) - 1))];
      row.text = chance(rng, 0.5) ? "-> " + target : "[n > 0] GOTO " + target;
    } else if (leaf) {
      // The failure flag is tested first because a (F) above outweighs a (I): below it only FAIL
      // is written. Below (I) alone, PASS is left out.
      row.verdict = entry.fail     ? "FAIL"
                    : entry.inconc ? (chance(rng, 0.5) ? "I" : "F")
                                   : (chance(rng, 0.6) ? "PASS" : "INCONC");
    } else if (chance(rng, 0.1)) {
      int kind = uniform(rng, 0, 2);
      row.verdict = kind == 0 ? "(P)" : kind == 1 ? "(I)" : "(F)";
      // Set after this row's own verdict is chosen, and stored with its path entry, so it binds
      // the rows below but not its siblings.
      if (kind == 1) entry.inconc = true;
      if (kind == 2) entry.fail = true;
    }
    path.push_back(entry);
    out.push_back(std::move(row));
  }
  return out;
}

void put_unit(Out& out, const char* begin, const std::string& id_line, const char* end,
              const std::vector<std::string>& head, const std::vector<Row>& root,
              const std::string& tree, const std::vector<Row>& tree_rows_) {
  put(out, begin);
  put(out, id_line);
  for (const std::string& line : head) put(out, line);
  put(out, "$BehaviourDescription");
  for (const Row& row : root) put_row(out, row);
  if (!tree.empty()) {
    put(out, "$Header " + tree + "(count: INTEGER)");
    for (const Row& row : tree_rows_) put_row(out, row);
  }
  put(out, "$End_BehaviourDescription");
  put(out, end);
}

// One unit per rule's fault, at the end of the dynamic part.
void plant_faults(Out& out) {
  put(out, "$Begin_TestCase");
  put(out, "$TestCaseId TC_FAULTS");
  // DEF_DATA is written before the faults, so only the second name is undefined; it starts at
  // column 24, after 13 characters of tag and 10 of "DEF_DATA, ".
  plant_next(out, 24, "default-undefined");
  put(out, "$DefaultsRef DEF_DATA, DEF_NONE");
  put(out, "$BehaviourDescription");
  auto row = [&](const Row& r) { put_row(out, r); };
  row({0, "LF1", "L ! CR", ""});
  out.faults.push_back({out.lines + 3, 12, "attach-undefined"});
  row({1, "", "+TS_NONE", ""});
  out.faults.push_back({out.lines + 3, 1, "level-jump"});
  row({3, "", "L ? CC", "PASS"});
  // The text of a row starts at column 11, after "$Line [1] ", and the label three characters
  // later, at 14.
  out.faults.push_back({out.lines + 3, 14, "goto-undefined"});
  row({1, "", "-> L_NONE", ""});
  row({1, "LF2", "L ? DT", ""});
  // LF2 is defined and on the path, but it is a later alternative of its set, hence no valid
  // target.
  out.faults.push_back({out.lines + 3, 14, "goto-target"});
  row({2, "", "-> LF2", ""});
  out.faults.push_back({out.lines + 2, 10, "label-duplicate"});
  row({1, "LF1", "L ? AK", "PASS"});
  out.faults.push_back({out.lines + 2, 10, "label-number"});
  row({1, "42", "L ? OTHERWISE", "FAIL"});
  out.faults.push_back({out.lines + 5, 12, "verdict-unknown"});
  row({1, "", "U ? DATAind", "WON"});
  row({1, "", "U ? DATAind", "(F)"});
  // The conflict is with the (F) of the row just written, which is this row's parent.
  out.faults.push_back({out.lines + 5, 12, "verdict-conflict"});
  row({2, "", "U ? DATAind", "PASS"});
  out.faults.push_back({out.lines + 3, 25, "goto-combined"});
  row({1, "", "L ? OTHERWISE -> LF1", ""});
  out.faults.push_back({out.lines + 5, 12, "verdict-not-leaf"});
  row({1, "", "[n > 0] -> LF1", "F"});
  // Attaches LT_FAULTS so that only LT_UNUSED is reported as unused.
  row({1, "", "+LT_FAULTS", "PASS"});
  put(out, "$Header LT_FAULTS");
  out.faults.push_back({out.lines + 3, 14, "goto-other-tree"});
  row({0, "", "-> LF1", ""});
  out.faults.push_back({out.lines + 1, 9, "unused-tree"});
  put(out, "$Header LT_UNUSED");
  row({0, "", "L ! CR", ""});
  put(out, "$End_BehaviourDescription");
  put(out, "$End_TestCase");
  put(out, "$Begin_TestCase");
  out.faults.push_back({out.lines + 1, 13, "name-duplicate"});
  out.faults.push_back({out.lines + 1, 13, "empty-test"});
  put(out, "$TestCaseId TC_FAULTS");
  put(out, "$End_TestCase");
  put(out, "$Begin_TestStep");
  out.faults.push_back({out.lines + 1, 13, "unused-step"});
  put(out, "$TestStepId TS_UNUSED_FAULT");
  put(out, "$BehaviourDescription");
  row({0, "", "L ! DR", ""});
  put(out, "$End_BehaviourDescription");
  put(out, "$End_TestStep");
  put(out, "$Begin_Default");
  out.faults.push_back({out.lines + 1, 12, "unused-default"});
  put(out, "$DefaultId DEF_UNUSED_FAULT");
  put(out, "$BehaviourDescription");
  row({0, "", "L ? OTHERWISE", "FAIL"});
  put(out, "$End_BehaviourDescription");
  put(out, "$End_Default");
}

}  // namespace

// The same seed, size and profile give the same units with or without planting, since the faults
// draw nothing random and come after them.
CheckedSuite make_checked_suite(const SuiteOptions& options, bool plant) {
  std::mt19937 rng(options.seed);
  bool deep = options.profile == Profile::deep;
  int max_level = deep ? 13 : 6;
  Out out;
  put(out, "$Suite");
  put(out, "$SuiteId CHECKED_Suite");
  put(out, "$DynamicPart");
  // The size is checked between rounds, so the last case and step are completed and the text ends
  // up somewhat larger than asked.
  for (int n = 0; out.text.size() < options.size; ++n) {
    std::string group = kGroups[n % 6];
    std::string step = "TS" + std::to_string(n);
    // One counter serves the root tree and the local tree, so labels stay unique within the test
    // case; the step starts its own.
    int labels = 0;
    std::vector<Row> root = tree_rows(rng, uniform(rng, 10, deep ? 34 : 24), max_level, labels);
    // The step is attached by its case, in a last alternative of the root.
    root.push_back(Row{0, "", "+" + step + "(L, U)", "PASS"});
    bool with_tree = chance(rng, deep ? 0.1 : 0.3);
    std::string tree = with_tree ? "LT_" + std::to_string(n) : std::string();
    if (with_tree) root.push_back(Row{0, "", "+" + tree, "PASS"});
    std::vector<Row> tree_part;
    if (with_tree) tree_part = tree_rows(rng, uniform(rng, 3, 8), max_level, labels);
    put_unit(out, "$Begin_TestCase", "$TestCaseId TC" + std::to_string(n) + "(n: INTEGER)",
             "$End_TestCase",
             {"$TestGroupRef " + group + "/", "$TestPurpose", "  the purpose of the test",
              "$DefaultsRef DEF_" + group},
             root, tree, tree_part);
    int step_labels = 0;
    put_unit(out, "$Begin_TestStep", "$TestStepId " + step, "$End_TestStep",
             {"$TestStepGroupRef STEPS/", "$Objective", "  the objective of the step"},
             tree_rows(rng, uniform(rng, 3, 16), max_level, step_labels), "", {});
  }
  // The defaults the tests reference, one of each form.
  for (int g = 0; g < 6; ++g) {
    std::vector<Row> rows = {Row{0, "", "L ? OTHERWISE", "FAIL"}, Row{0, "", "?TIMEOUT", "I"}};
    std::string name = std::string("DEF_") + kGroups[g];
    // Even indexes become plain defaults, odd ones test steps inside a default library, so
    // DEF_DATA (index 1) is of the second form.
    if (g % 2 == 0) {
      put_unit(out, "$Begin_Default", "$DefaultId " + name, "$End_Default", {}, rows, "", {});
    } else {
      put(out, "$DefaultLibrary");
      put_unit(out, "$Begin_TestStep", "$TestStepId " + name, "$End_TestStep", {}, rows, "", {});
      put(out, "$End_DefaultLibrary");
    }
  }
  if (plant) plant_faults(out);
  put(out, "$End_DynamicPart");
  put(out, "$End_Suite");
  // Two faults can share a line and column, as name-duplicate and empty-test do; the stable sort
  // keeps them in planting order.
  std::stable_sort(out.faults.begin(), out.faults.end(),
                   [](const PlantedFault& a, const PlantedFault& b) {
                     if (a.line != b.line) return a.line < b.line;
                     return a.column < b.column;
                   });
  return CheckedSuite{std::move(out.text), std::move(out.faults)};
}

}  // namespace kestrafon_bench
