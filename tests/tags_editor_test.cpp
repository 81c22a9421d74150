// The tags files of the built kestrafon-tags in the real clients: Vim, in
// Ex mode without a terminal (vim -es), and Emacs in batch mode. The suites,
// the tags file and the editor's working directory are three different
// directories, so the editor must find each suite by the path the tags file
// gives relative to itself. Without the editors the tests are skipped,
// unless KESTRAFON_REQUIRE_EDITORS is set (CI sets it where it installs
// them).
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "linux_only.h"
#include "tags_e2e_support.h"

namespace {

#ifndef _WIN32

using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_program;
using kestrafon_test::run_tags_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

// A second suite that defines a test step and a label of the example again.
constexpr char kSecondSuite[] =
    "$Suite\n$DynamicPart\n$Begin_TestStep\n$TestStepId TS_Connect\n$TestStepGroupRef S/\n"
    "$BehaviourLine\n$LabelId L_WAIT\n$Line [0] A ! B\n$End_BehaviourLine\n$End_TestStep\n"
    "$End_DynamicPart\n";

bool editors_required() {
  const char* value = std::getenv("KESTRAFON_REQUIRE_EDITORS");
  return value != nullptr && *value != 0 && std::string(value) != "0";
}

// The editor's path on PATH, or empty.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (kestrafon_test::file_exists(candidate)) return candidate;
  }
  return "";
}

// suites/ with the example and the second suite, idx/ with both tags files,
// work/ where the editor runs.
struct Layout {
  ScratchDir dir;
  Layout() {
    for (const char* sub : {"suites", "idx", "work"}) EXPECT_TRUE(make_dir(dir.file(sub)));
    write_file(dir.file("suites/s.mp"), read_file(std::string(KESTRAFON_EXAMPLES) + "/sample.mp"));
    write_file(dir.file("suites/dup.mp"), kSecondSuite);
    RunOptions options;
    options.cwd = dir.path;
    for (const char* emacs : {"", "-e"}) {
      std::vector<std::string> args = {"-o", *emacs != 0 ? "idx/TAGS" : "idx/tags", "suites/s.mp",
                                       "suites/dup.mp"};
      if (*emacs != 0) args.insert(args.begin(), emacs);
      RunResult run = run_tags_tool(args, options);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
    }
  }
  RunOptions in_work() const {
    RunOptions options;
    options.cwd = dir.file("work");
    options.env = {{"HOME", dir.path}};
    return options;
  }
};

#define FIND_EDITOR(variable, name)                                                        \
  const std::string variable = find_on_path(name);                                         \
  if (variable.empty()) {                                                                  \
    if (editors_required()) FAIL() << "no " name ", and KESTRAFON_REQUIRE_EDITORS is set"; \
    GTEST_SKIP() << "no " name " on PATH";                                                 \
  }

// :tag NAME and :tnext for a test step and a label defined twice, :tag for a
// local tree, and taglist() for the label: each lands on its line. Every
// jump starts from an empty buffer, since Vim prefers a match in the
// current file.
TEST(TagsEditors, VimJumpsToEachDefinition) {
  FIND_EDITOR(vim, "vim");
  Layout layout;
  const std::string out = layout.dir.file("work/out");
  write_file(layout.dir.file("work/jump.vim"),
             "set tags=" + layout.dir.file("idx/tags") +
                 "\n"
                 "function! Here()\n"
                 "  call writefile([expand('%:t') . ':' . line('.')], '" +
                 out +
                 "', 'a')\n"
                 "endfunction\n"
                 "enew\ntag TS_Connect\ncall Here()\ntnext\ncall Here()\n"
                 "enew\ntag L_WAIT\ncall Here()\ntnext\ncall Here()\n"
                 "enew\ntag LT_Retry\ncall Here()\n"
                 "call writefile(map(taglist('^L_WAIT$'), {_, t -> join([t.name,"
                 " fnamemodify(t.filename, ':t'), t.cmd, t.kind, t.test], ' ')}), '" +
                 out +
                 "', 'a')\n"
                 "qa!\n");
  RunResult run = run_program(
      vim, {"-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-S", "jump.vim"}, layout.in_work());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(read_file(out),
            "s.mp:160\ndup.mp:4\n"
            "s.mp:72\ndup.mp:7\n"
            "s.mp:210\n"
            "L_WAIT s.mp 72 l TC_CONN_01\n"
            "L_WAIT dup.mp 7 l TS_Connect\n");
}

// Emacs visits the TAGS table; xref-find-definitions jumps to a test case,
// a test step, a local tree and a label, and the etags backend gives both
// definitions of a name defined twice.
TEST(TagsEditors, EmacsFindsEachDefinition) {
  FIND_EDITOR(emacs, "emacs");
  Layout layout;
  const std::string out = layout.dir.file("work/out");
  write_file(layout.dir.file("work/jump.el"),
             "(require 'etags)\n(require 'xref)\n"
             "(fundamental-mode)\n"  // *scratch*'s Lisp backend would come before etags
             "(defun here ()\n"
             "  (append-to-file (format \"%s:%d\\n\" (file-name-nondirectory buffer-file-name)\n"
             "                          (line-number-at-pos)) nil \"" +
                 out +
                 "\"))\n"
                 "(visit-tags-table \"" +
                 layout.dir.file("idx/TAGS") +
                 "\")\n"
                 "(dolist (name '(\"TC_DATA_01\" \"TS_Disconnect\" \"LT_Retry\" \"L_LOOP\"))\n"
                 "  (xref-find-definitions name)\n"
                 "  (here))\n"
                 "(dolist (item (xref-backend-definitions 'etags \"TS_Connect\"))\n"
                 "  (let ((marker (xref-location-marker (xref-item-location item))))\n"
                 "    (with-current-buffer (marker-buffer marker)\n"
                 "      (goto-char marker)\n"
                 "      (here))))\n");
  RunResult run = run_program(emacs, {"--batch", "-Q", "-l", "jump.el"}, layout.in_work());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(read_file(out), "s.mp:105\ns.mp:193\ns.mp:210\ns.mp:117\ns.mp:160\ndup.mp:4\n");
}

#else
KESTRAFON_LINUX_ONLY_TEST(TagsEditors, VimJumpsToEachDefinition, "Vim and Emacs are not run")
KESTRAFON_LINUX_ONLY_TEST(TagsEditors, EmacsFindsEachDefinition, "Vim and Emacs are not run")
#endif

}  // namespace
