// The plain command-line cases of kestrafon as data. Every folder of
// tests/cli is one test, named by the folder (SUITE.NAME); it is one run of
// the built binary, or, when it has no `args` of its own, one run per
// subfolder, in name order. The case's folder may hold `about`, what the
// case guards and why, for its reader. A run's folder holds:
//   args           the arguments, one per line ("\n" alone is one empty
//                  argument, an empty file none)
//   in/            files copied into the scratch directory before the run
//   stdout         what the run prints, exactly (lines end in LF here; the
//                  runner expects CR LF on Windows, as the console has them)
//   stderr         likewise, when the run writes to standard error
//   status         the exit status
//   kestrafon.lst  the listing the run leaves, exactly; without it the run
//                  must leave none
// After the run the scratch directory holds what in/ held and the listing,
// nothing else. In args, stdout and stderr, {scratch} stands for the scratch
// directory, {examples} for examples/ and {contact} for the banner's address.
//
// With KESTRAFON_REWRITE_EXPECTED=1 in the environment, each run writes its
// actual output into its folder instead of comparing: review the change
// with `git diff tests/cli`.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using kestrafon_test::console_text;
using kestrafon_test::file_exists;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::native_path;
using kestrafon_test::read_file;
using kestrafon_test::remove_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::utf8_path;
using kestrafon_test::write_file;

using Placeholders = std::vector<std::pair<std::string, std::string>>;

const char kListing[] = "kestrafon.lst";

bool rewriting() {
  const char* value = std::getenv("KESTRAFON_REWRITE_EXPECTED");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string expand(std::string text, const Placeholders& values) {
  for (const auto& [name, value] : values) text = replace_all(text, name, value);
  return text;
}

// The values back to their names, the longest first.
std::string collapse(std::string text, Placeholders values) {
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  for (const auto& [name, value] : values) text = replace_all(text, value, name);
  return text;
}

// Console text as it is kept in the folder: the platform's line end undone.
std::string from_console(const std::string& text) {
#ifdef _WIN32
  return replace_all(text, "\r\n", "\n");
#else
  return text;
#endif
}

std::vector<std::string> arguments(const std::string& text) {
  std::vector<std::string> args;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string read_or_empty(const std::string& path) {
  return file_exists(path) ? read_file(path) : std::string();
}

// The names the scratch directory holds after the run, if it goes as expected.
std::vector<std::string> names_after(const std::string& run, bool listing) {
  std::vector<std::string> names;
  if (file_exists(run + "/in")) names = list_dir(run + "/in");
  if (listing && std::find(names.begin(), names.end(), kListing) == names.end()) {
    names.push_back(kListing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file and folder of `from` into `to`, one by one: std::filesystem's
// recursive copy into an existing folder fails on mingw.
void copy_tree(const std::string& from, const std::string& to) {
  for (const std::string& name : list_dir(from)) {
    const std::string source = from + "/" + name;
    if (fs::is_directory(native_path(source))) {
      ASSERT_TRUE(kestrafon_test::make_dir(to + "/" + name)) << to + "/" + name;
      copy_tree(source, to + "/" + name);
    } else {
      write_file(to + "/" + name, read_file(source));
    }
  }
}

void rewrite(const std::string& run, const RunResult& result, const ScratchDir& dir,
             const Placeholders& values) {
  write_file(run + "/stdout", collapse(from_console(result.out), values));
  remove_file(run + "/stderr");
  if (!result.err.empty()) write_file(run + "/stderr", collapse(from_console(result.err), values));
  write_file(run + "/status", std::to_string(result.status) + "\n");
  remove_file(run + "/" + kListing);
  const bool listing = file_exists(dir.file(kListing));
  if (listing) write_file(run + "/" + kListing, read_file(dir.file(kListing)));
  EXPECT_EQ(list_dir(dir.path), names_after(run, listing)) << "not expressible in a folder";
}

void check_run(const std::string& run) {
  ScratchDir dir;
  const Placeholders values = {{"{scratch}", dir.path},
                               {"{examples}", KESTRAFON_EXAMPLES},
                               {"{contact}", KESTRAFON_CONTACT}};
  if (file_exists(run + "/in")) copy_tree(run + "/in", dir.path);
  const RunResult result =
      run_kestrafon(arguments(expand(read_file(run + "/args"), values)), in_dir(dir));
  if (rewriting()) return rewrite(run, result, dir, values);

  EXPECT_EQ(result.status, std::stoi(read_file(run + "/status")));
  EXPECT_EQ(result.out, console_text(expand(read_file(run + "/stdout"), values)));
  EXPECT_EQ(result.err, console_text(expand(read_or_empty(run + "/stderr"), values)));
  const bool listing = file_exists(run + "/" + kListing);
  EXPECT_EQ(list_dir(dir.path), names_after(run, listing));
  if (listing && file_exists(dir.file(kListing))) {
    EXPECT_EQ(read_file(dir.file(kListing)), read_file(run + "/" + kListing));
  }
}

// The runs of a case folder: itself, or each of its subfolders.
std::vector<std::string> runs_of(const std::string& folder) {
  if (file_exists(folder + "/args")) return {folder};
  std::vector<std::string> runs;
  for (const std::string& name : list_dir(folder)) {
    if (file_exists(folder + "/" + name + "/args")) runs.push_back(folder + "/" + name);
  }
  return runs;
}

class CliCase : public testing::Test {
 public:
  explicit CliCase(std::string folder) : folder_(std::move(folder)) {}
  void TestBody() override {
    const std::vector<std::string> runs = runs_of(folder_);
    ASSERT_FALSE(runs.empty()) << folder_ << " has no args, nor a subfolder with one";
    for (const std::string& run : runs) {
      SCOPED_TRACE(run);
      check_run(run);
    }
  }

 private:
  std::string folder_;
};

// One test per folder, SUITE.NAME after the folder's name.
void register_cases(const std::string& root) {
  for (const std::string& name : list_dir(root)) {
    const std::string folder = root + "/" + name;
    if (!fs::is_directory(native_path(folder))) continue;
    const std::size_t dot = name.find('.');
    const std::string suite = dot == std::string::npos ? "CommandLineCase" : name.substr(0, dot);
    const std::string test = dot == std::string::npos ? name : name.substr(dot + 1);
    testing::RegisterTest(suite.c_str(), test.c_str(), nullptr, nullptr, folder.c_str(), 1,
                          [folder]() -> CliCase* { return new CliCase(folder); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  register_cases(KESTRAFON_CLI_CASES);
  return RUN_ALL_TESTS();
}
