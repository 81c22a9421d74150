// The checker's findings read by the editors that read this format: Emacs
// in compilation-mode visits each finding's file, line and column with
// next-error, and Vim's quickfix list, by its default errorformat, holds
// each one's file, line, column and text. Skipped when an editor is not
// installed, unless KESTRAFON_REQUIRE_EDITORS=1 asks for both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_files.h"

namespace {

using kestrafon_test::read_file;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

bool editors_required() {
  const char* value = std::getenv("KESTRAFON_REQUIRE_EDITORS");
  return value != nullptr && std::string(value) == "1";
}

// The editor's path as CMake found it, or empty.
std::string editor(const char* found) {
  std::string path = found;
  if (path.empty() || path.find("NOTFOUND") != std::string::npos) return "";
  return path;
}

// A suite whose GOTO stands after a tab on a continuation line: its column
// counts bytes, not screen columns.
const char kTabbed[] =
    "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$BehaviourDescription\n"
    "$BehaviourLine\n$LabelId\n$Line [0]\tU ? B\n\t  GOTO L2\n$Cref\n$VerdictId\n"
    "$End_BehaviourLine\n$End_BehaviourDescription\n$End_TestCase\n$End_DynamicPart\n";

// Two suites in `dir` and the checker's findings on them, in findings.txt.
std::string write_findings(const ScratchDir& dir) {
  write_file(dir.path + "/a.mp",
             read_file(std::string(KESTRAFON_FIXTURES) + "/check_all_rules.mp"));
  write_file(dir.path + "/b.mp", kTabbed);
  RunResult run = kestrafon_test::run_program(KESTRAFON_CHECK_BINARY, {"-q", "a.mp", "b.mp"},
                                              kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.status, 1);
  write_file(dir.path + "/findings.txt", run.out);
  return run.out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "FILE:LINE:COLUMN" of a finding line.
std::string place_of(const std::string& line) {
  std::size_t first = line.find(':');
  std::size_t second = line.find(':', first + 1);
  return line.substr(0, line.find(':', second + 1));
}

const char kEmacsScript[] =
    "(require 'compile)\n"
    "(setq compilation-error-screen-columns nil)\n"
    "(with-current-buffer (get-buffer-create \"*findings*\")\n"
    "  (insert \"kestrafon-check -q a.mp b.mp\\n\")\n"
    "  (insert-file-contents \"findings.txt\")\n"
    "  (compilation-mode)\n"
    "  (setq next-error-last-buffer (current-buffer)))\n"
    "(add-hook 'next-error-hook\n"
    "  (lambda ()\n"
    "    (princ (format \"%s:%d:%d\\n\" (file-name-nondirectory buffer-file-name)\n"
    "                   (line-number-at-pos) (1+ (- (point) (line-beginning-position)))))))\n"
    "(condition-case nil (while t (next-error)) (error nil))\n";

TEST(CheckEditors, EmacsVisitsEachFinding) {
  std::string emacs = editor(KESTRAFON_EMACS);
  if (emacs.empty()) {
    ASSERT_FALSE(editors_required()) << "emacs is required but not installed";
    GTEST_SKIP() << "emacs is not installed";
  }
  ScratchDir dir;
  std::string findings = write_findings(dir);
  write_file(dir.path + "/visit.el", kEmacsScript);
  // Emacs passes over notes, and visits a place once however many findings it has.
  std::string expected;
  std::string last;
  for (const std::string& line : lines_of(findings)) {
    if (line.find(": note: ") != std::string::npos || place_of(line) == last) continue;
    last = place_of(line);
    expected += last + "\n";
  }
  RunResult run = kestrafon_test::run_program(emacs, {"-Q", "--batch", "-l", "visit.el"},
                                              kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.out, expected) << run.err;
  EXPECT_NE(expected.find("b.mp:8:4\nb.mp:8:9\n"), std::string::npos);
  EXPECT_EQ(run.status, 0);
}

TEST(CheckEditors, VimQuickfixListHoldsEachFinding) {
  std::string vim = editor(KESTRAFON_VIM);
  if (vim.empty()) {
    ASSERT_FALSE(editors_required()) << "vim is required but not installed";
    GTEST_SKIP() << "vim is not installed";
  }
  ScratchDir dir;
  std::string findings = write_findings(dir);
  // The default errorformat's "%f:%l:%c:%m" leaves the type empty and the
  // text with its leading blank.
  std::string expected;
  for (const std::string& line : lines_of(findings)) {
    std::string place = place_of(line);
    expected += place + ":" + line.substr(place.size() + 1) + "\n";
  }
  RunResult run = kestrafon_test::run_program(
      vim,
      {"-es", "-N", "-u", "NONE", "-i", "NONE", "-c", "cfile findings.txt", "-c",
       "redir! > quickfix.txt", "-c",
       "for e in getqflist() | if e.valid | echo bufname(e.bufnr) . ':' . e.lnum . ':' . e.col . "
       "':' . e.type . e.text | endif | endfor",
       "-c", "redir END", "-c", "qa!"},
      kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.status, 0) << run.err;
  std::string listed;
  for (const std::string& line : lines_of(read_file(dir.path + "/quickfix.txt"))) {
    if (!line.empty()) listed += line + "\n";
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
