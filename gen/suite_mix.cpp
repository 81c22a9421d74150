/*
 * Measures what a suite's text is made of and prints the result as a table. measure_mix walks the
 * text once, gives each line exactly one kind, and reads levels and link marks from the $Line
 * lines. describe_mix turns those raw counts into averages and percentages through share. Lines
 * are views into the caller's text, so nothing is copied while counting.
 */
#include "suite_mix.h"

#include <cstdio>

namespace kestrafon_bench {

namespace {

struct Tag {
  std::string_view name;
  LineKind kind;
};

const Tag kTags[] = {
    {"$Line", kLine},           {"$BehaviourLine", kBehaviourLine},
    {"$LabelId", kLabelId},     {"$Cref", kCref},
    {"$VerdictId", kVerdictId}, {"$End_BehaviourLine", kEndBehaviourLine},
    {"$Comment", kComment},
};

// Indexed by LineKind in describe_mix, so the order here has to match the enumerators.
const char* const kKindNames[] = {"$Line",    "$BehaviourLine", "$LabelId",
                                  "$Cref",    "$VerdictId",     "$End_BehaviourLine",
                                  "$Comment", "untagged",       "other tags"};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The tag of `t` (from its "$") and whether text follows it.
LineKind classify(std::string_view t, bool& has_value) {
  has_value = false;
  if (t.empty() || t[0] != '$') return kUntagged;
  std::size_t end = t.find_first_of(" \t");
  std::string_view name = t.substr(0, end);
  for (const Tag& tag : kTags) {
    // Compares the whole name up to the first blank, so a longer tag that merely begins with
    // "$Line" is not taken for it.
    if (name != tag.name) continue;
    if (end != std::string_view::npos) {
      // Blanks alone after the tag do not count as a value.
      has_value = t.find_first_not_of(" \t", end) != std::string_view::npos;
    }
    return tag.kind;
  }
  return kOtherTag;
}

// The N of "$Line [N]", or -1.
int line_level(std::string_view t) {
  std::size_t open = t.find('[');
  std::size_t close = t.find(']');
  // Also catches "[]", where close is open + 1. For "$Line [12]" open is 6 and close is 9, so the
  // two characters from 7 on are read as 1, then 1 * 10 + 2 = 12.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) {
    return -1;
  }
  int level = 0;
  for (char c : t.substr(open + 1, close - open - 1)) {
    if (c < '0' || c > '9') return -1;
    level = level * 10 + (c - '0');
  }
  return level;
}

}  // namespace

SuiteMix measure_mix(std::string_view suite) {
  SuiteMix mix;
  mix.bytes = suite.size();
  bool in_test = false;
  while (!suite.empty()) {
    std::size_t lf = suite.find('\n');
    std::string_view line = suite.substr(0, lf);
    // A last line without LF is still counted, while a final LF does not add an empty line.
    suite.remove_prefix(lf == std::string_view::npos ? suite.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++mix.lines;
    std::size_t first = line.find_first_not_of(" \t");
    std::string_view t = first == std::string_view::npos ? std::string_view() : line.substr(first);
    // The flag is set before the count and cleared after it, so the begin and end lines of a test
    // count as inside.
    if (starts_with(t, "$Begin_TestCase") || starts_with(t, "$Begin_TestStep")) in_test = true;
    if (!in_test) ++mix.outside_tests;
    if (starts_with(t, "$End_TestCase") || starts_with(t, "$End_TestStep")) in_test = false;
    bool has_value = false;
    LineKind kind = classify(t, has_value);
    ++mix.kind[kind];
    if (has_value) ++mix.with_value[kind];
    if (kind != kLine) continue;
    // The statement after the level's "]": a link's marks.
    std::size_t close = t.find(']');
    // Looks for the characters, not for real links: "START T_Guard" counts too because of its "G".
    if (close != std::string_view::npos &&
        t.find_first_of("-G+", close + 1) != std::string_view::npos)
      ++mix.link_marks;
    int level = line_level(t);
    // Such a line adds nothing to the level sums but stays in the $Line count that the averages
    // are divided by.
    if (level < 0) continue;
    mix.level_sum += static_cast<std::uint64_t>(level);
    if (level >= 10 && level <= 99) ++mix.levels_two_digits;
    if (level > 8) ++mix.levels_above_8;
    if (level > mix.max_level) mix.max_level = level;
  }
  return mix;
}

double share(std::uint64_t part, std::uint64_t whole) {
  // An absent kind gives 0 instead of a division by zero.
  return whole == 0 ? 0.0 : double(part) / double(whole);
}

std::string describe_mix(const SuiteMix& mix) {
  std::string out;
  char row[128];
  auto add = [&](const char* name, double value, const char* unit) {
    std::snprintf(row, sizeof row, "%-26s %8.1f%s\n", name, value, unit);
    out += row;
  };
  // Width 9 with two decimals puts the decimal point in the same column as the 8.1 format of the
  // other rows.
  std::snprintf(row, sizeof row, "%-26s %9.2f\n", "bytes per line (with LF)",
                share(mix.bytes, mix.lines));
  out += row;
  add("lines outside tests", 100 * share(mix.outside_tests, mix.lines), " %");
  // These rows are shares of all lines and add up to 100 % apart from rounding; the rows after
  // them are relative to the lines of one kind.
  for (int k = 0; k < kLineKinds; ++k)
    add(kKindNames[k], 100 * share(mix.kind[k], mix.lines), " %");
  add("$LabelId with a label", 100 * share(mix.with_value[kLabelId], mix.kind[kLabelId]), " %");
  add("$Cref with a value", 100 * share(mix.with_value[kCref], mix.kind[kCref]), " %");
  add("$VerdictId with a value", 100 * share(mix.with_value[kVerdictId], mix.kind[kVerdictId]),
      " %");
  add("$Comment with text", 100 * share(mix.with_value[kComment], mix.kind[kComment]), " %");
  add("$Line with - G or +", 100 * share(mix.link_marks, mix.kind[kLine]), " %");
  add("mean level", share(mix.level_sum, mix.kind[kLine]), "");
  add("levels 10 to 99", 100 * share(mix.levels_two_digits, mix.kind[kLine]), " %");
  add("levels above 8", 100 * share(mix.levels_above_8, mix.kind[kLine]), " %");
  add("highest level", mix.max_level, "");
  return out;
}

}  // namespace kestrafon_bench
