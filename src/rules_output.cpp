/*
 * Runs the walk of scanner.h with a Checker as its output: tagged lines reach the rules through
 * `state`, and check_end_file yields the findings once the walk is done.
 */
#include "rules_output.h"

#include <new>

#include "scanner.h"

namespace kestrafon {

void pass_over_line(Checker& out, const SourcePlace&, std::string_view text) {
  if (has_whole_tag(text, "$DefaultLibrary")) {
    check_default_library(out.state, true);
  } else if (has_whole_tag(text, "$End_DefaultLibrary")) {
    check_default_library(out.state, false);
  }
}

void end_heading(Checker& out, const SourcePlace& tag, std::string_view tagged) {
  if (!has_whole_tag(tagged, "$DefaultsRef")) return;
  std::string_view text = text_after_tag(tagged, 12);
  SourcePlace at = tag;
  // `text` is a view into `tagged`, so the pointer difference is its offset there: 13 for
  // "$DefaultsRef D1".
  at.offset += static_cast<std::uint64_t>(text.data() - tagged.data());
  check_defaults_ref(out.state, text, place_of(at));
}

bool check_suite(LineReader& input, const RuleSet& rules, std::vector<Finding>& found) {
  Checker checker;
  checker.state.rules = rules;
  // On a failed read `found` keeps what the caller had in it.
  if (convert_dynamic_part(input, checker) != ScanResult::done) return false;
  found = check_end_file(checker.state);
  return true;
}

std::vector<Finding> check_suite_in_memory(std::string_view suite, const RuleSet& rules) {
  LineReader input = reader_from_memory(suite);
  // A reader without a block is treated as a failed allocation.
  if (input.block == nullptr) throw std::bad_alloc();
  std::vector<Finding> found;
  check_suite(input, rules, found);
  return found;
}

}  // namespace kestrafon
