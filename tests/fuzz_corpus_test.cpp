// Every saved fuzzer input (the hand-made seeds and each finding turned into
// a regression input), the example suites and the fixtures, through the
// same property checks the fuzzers make, in every build: the listing's and
// the companion programs'.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_paths.h"
#include "conversion_checks.h"
#include "program_checks.h"
#include "test_files.h"

namespace {

std::vector<std::filesystem::path> saved_inputs() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {KESTRAFON_FUZZ_CORPUS, KESTRAFON_EXAMPLES, KESTRAFON_FIXTURES}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  return files;
}

TEST(FuzzCorpus, EverySavedInputKeepsTheProperties) {
  const std::vector<std::filesystem::path> files = saved_inputs();
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string input = kestrafon_test::read_file(kestrafon_test::utf8_path(file));
    if (kestrafon_fuzz::exceeds_tab_budget(input)) continue;
    EXPECT_EQ(kestrafon_fuzz::check_conversion(input), "");
  }
}

// The companion programs' checks take every input: none of their outputs
// draws a level as tabs.
TEST(FuzzCorpus, EverySavedInputKeepsTheProgramsProperties) {
  const std::vector<std::filesystem::path> files = saved_inputs();
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string input = kestrafon_test::read_file(kestrafon_test::utf8_path(file));
    EXPECT_EQ(kestrafon_fuzz::check_programs(input), "");
  }
}

// Only inputs that would write millions of tabs are skipped; a negative
// level writes none.
TEST(FuzzCorpus, TabBudgetSkipsOnlyHugeLevels) {
  EXPECT_FALSE(kestrafon_fuzz::exceeds_tab_budget("$Line [99] x\n$Line [1000] y\n"));
  EXPECT_TRUE(kestrafon_fuzz::exceeds_tab_budget("$Line [2000000] x\n"));
  EXPECT_TRUE(kestrafon_fuzz::exceeds_tab_budget("$Line [600000] x\nmore\nlines\n"));
  EXPECT_FALSE(kestrafon_fuzz::exceeds_tab_budget("$Line [-2000000000] x\n"));
}

}  // namespace
