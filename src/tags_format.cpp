#include "tags_format.h"

#include <algorithm>

#include "tags_names.h"

namespace kestrafon {

namespace {

// The header lines of the `tags` file with the name part of each: sorted
// among the entries by it, as Vim's binary search expects. No version line,
// so that the file stays the same from release to release.
struct HeaderLine {
  std::string_view name;
  std::string_view rest;
};

constexpr HeaderLine kHeader[] = {
    {"!_TAG_FILE_FORMAT", "\t2\t/extended format; --format=1 will not append ;\" to lines/\n"},
    {"!_TAG_FILE_SORTED", "\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"},
    {"!_TAG_KIND_DESCRIPTION", "\tc,testcase\t/test cases/\n"},
    {"!_TAG_KIND_DESCRIPTION", "\td,default\t/defaults/\n"},
    {"!_TAG_KIND_DESCRIPTION", "\tl,label\t/labels/\n"},
    {"!_TAG_KIND_DESCRIPTION", "\ts,teststep\t/test steps/\n"},
    {"!_TAG_KIND_DESCRIPTION", "\tt,tree\t/local trees/\n"},
    {"!_TAG_PROGRAM_NAME", "\tkestrafon-tags\t//\n"},
};

// One line of the file: the header's, or an entry of a suite.
struct Line {
  std::string_view name;
  const HeaderLine* header = nullptr;
  const TagsSuite* suite = nullptr;
  const TagEntry* entry = nullptr;
};

void append_number(std::string& out, std::int64_t n) {
  out += std::to_string(n);
}

void append_entry(std::string& out, const TagsSuite& suite, const TagEntry& entry) {
  out += entry.name;
  out += '\t';
  out += suite.file;
  out += '\t';
  append_number(out, entry.line);
  out += ";\"\t";
  out += static_cast<char>(entry.kind);
  if (entry.scope != 0) {
    const TagScope& scope = suite.tags.scopes[entry.scope - 1];
    if (!scope.name.empty() && !holds_control_byte(scope.name)) {
      out += scope.is_default ? "\tdefault:" : "\ttest:";
      out += scope.name;
    }
  }
  out += '\n';
}

}  // namespace

std::string_view kind_words(TagKind kind) {
  switch (kind) {
    case TagKind::test_case:
      return "test case";
    case TagKind::test_step:
      return "test step";
    case TagKind::default_table:
      return "default";
    case TagKind::local_tree:
      return "local tree";
    case TagKind::label:
      return "label";
  }
  return "name";
}

std::string tags_file(const std::vector<TagsSuite>& suites) {
  std::vector<Line> lines;
  for (const HeaderLine& header : kHeader) lines.push_back(Line{header.name, &header});
  for (const TagsSuite& suite : suites) {
    for (const TagEntry& entry : suite.tags.entries) {
      lines.push_back(Line{entry.name, nullptr, &suite, &entry});
    }
  }
  // Stable: the same names keep the order in which they were added.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.name < b.name; });
  std::string out;
  for (const Line& line : lines) {
    if (line.header != nullptr) {
      out += line.header->name;
      out += line.header->rest;
    } else {
      append_entry(out, *line.suite, *line.entry);
    }
  }
  return out;
}

std::string etags_file(const std::vector<TagsSuite>& suites) {
  std::string out;
  std::string section;
  for (const TagsSuite& suite : suites) {
    section.clear();
    for (const TagEntry& entry : suite.tags.entries) {
      section += '\x7f';
      section += entry.name;
      section += '\x01';
      append_number(section, entry.line);
      section += ",\n";
    }
    out += "\f\n";
    out += suite.file;
    out += ',';
    append_number(out, static_cast<std::int64_t>(section.size()));
    out += '\n';
    out += section;
  }
  return out;
}

}  // namespace kestrafon
