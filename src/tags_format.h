// The two tags formats: the `tags` file that ctags programs write and Vim
// reads, and the `TAGS` file of Emacs (etags). Both are built whole in
// memory from the entries of every suite, which is what they hold anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrafon {

// The kinds of definition, as the letters of the `tags` format.
enum class TagKind : char {
  test_case = 'c',
  test_step = 's',
  default_table = 'd',
  local_tree = 't',
  label = 'l',
};

// "test case", "local tree", ...: for messages.
std::string_view kind_words(TagKind kind);

// The test or default that a local tree or a label stands in.
struct TagScope {
  std::string name;  // the suite's bytes; empty when it has none (yet)
  bool is_default = false;
};

struct TagEntry {
  std::string name;  // the suite's bytes, no control byte
  TagKind kind = TagKind::test_case;
  std::int64_t line = 0;  // 1-based line of the definition in the suite
  std::size_t scope = 0;  // 1 + index into SuiteTags::scopes; 0: none
};

// What one suite defines, in suite order.
struct SuiteTags {
  std::vector<TagEntry> entries;
  std::vector<TagScope> scopes;
};

// One suite of a tags file: its path as the tags file names it (relative to
// the tags file's directory, '/' between the parts) and its entries.
struct TagsSuite {
  std::string file;
  SuiteTags tags;
};

// The `tags` file: the header lines, then one line per entry,
//   NAME<TAB>FILE<TAB>LINE;"<TAB>KIND[<TAB>test:SCOPE]
// every line ended by LF. The lines are sorted by name in byte order, as
// the header says; entries of the same name keep the order of the suites
// on the command line and their lines in them. A scope whose name holds a
// control byte, or that has no name, is left out of the line.
std::string tags_file(const std::vector<TagsSuite>& suites);

// The `TAGS` file of Emacs: per suite a section "\f\nFILE,SIZE\n" followed
// by its entries in suite order, each "\x7fNAME\x01LINE,\n" (no pattern,
// so that Emacs goes by the line number); SIZE is the byte count of the
// entries.
std::string etags_file(const std::vector<TagsSuite>& suites);

}  // namespace kestrafon
