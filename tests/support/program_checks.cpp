#include "program_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "html_conversion.h"
#include "line_ends.h"
#include "line_reader.h"
#include "rules.h"
#include "rules_output.h"
#include "scanner.h"
#include "tags_collector.h"
#include "tags_format.h"
#include "walk_records.h"

namespace kestrafon_fuzz {

// kestrafon-check's and kestrafon-tags' own outputs, walked with the plain
// step for every line: what their fast walks are held to.
struct PlainChecker : kestrafon::Checker {};
struct PlainTagCollector : kestrafon::TagCollector {};

}  // namespace kestrafon_fuzz

template <>
struct kestrafon::TakesPlainSteps<kestrafon_fuzz::PlainChecker> : std::true_type {};
template <>
struct kestrafon::TakesPlainSteps<kestrafon_fuzz::PlainTagCollector> : std::true_type {};

namespace kestrafon_fuzz {

namespace {

// The name the findings, the tags and the page's title give the suite.
constexpr std::string_view kFile = "suite.mp";

// Bytes behind a Ctrl-Z that would change every output if they were read.
constexpr char kJunk[] =
    "\x1a$DynamicPart\n$Begin_TestCase\n$TestCaseId JUNK\n$Line [3] +JUNK\r\n\0\xff\x1a\n";

// How large the findings and the tags files may grow: a fixed part (the
// tags file's header) and a part per input byte, far above what any suite
// needs, so that only a cost that grows faster than the input reaches it.
constexpr std::size_t kFixedBytes = 64 * 1024;
constexpr std::size_t kBytesPerInputByte = 64;
// The page holds more markup per input byte: every row has its cells and
// an id, every link the id it names, every finding a line of the summary and
// one at its row. Suites as our users write them need under 4 bytes a byte
// (generated suites of both profiles, with links); the densest inputs of
// linear cost need some 370 (a line of many undefined GOTO marks, each a
// finding twice). A cost that grows with a name's size times its rows or
// references passes this already on an input of a few KiB.
constexpr std::size_t kPageBytesPerInputByte = 512;

std::size_t linear_bound(std::string_view input) {
  return kFixedBytes + kBytesPerInputByte * input.size();
}

// What one program makes of a suite read in blocks of `block_size`.
using Program = std::function<std::string(std::string_view input, std::size_t block_size)>;

// The program's output, the same in tiny blocks, with CR LF line ends and
// with bytes after a Ctrl-Z; empty when one differs, with `failure` set.
std::string same_every_way(std::string_view input, const Program& program, const char* name,
                           std::string& failure) {
  const std::string base = program(input, kestrafon::kReadBlockSize);
  for (std::size_t block_size : {std::size_t{1}, std::size_t{7}}) {
    if (program(input, block_size) != base) {
      failure = std::string(name) + " changes when read in blocks of " + std::to_string(block_size);
      return std::string();
    }
  }
  if (input.find('\r') == std::string_view::npos &&
      program(kestrafon_test::with_crlf(input), kestrafon::kReadBlockSize) != base) {
    failure = std::string(name) + " changes with CR LF line ends";
    return std::string();
  }
  std::string junk(input);
  junk.append(kJunk, sizeof kJunk - 1);
  if (program(junk, kestrafon::kReadBlockSize) != base) {
    failure = std::string(name) + " changes with bytes after a Ctrl-Z";
    return std::string();
  }
  return base;
}

// Empty when `output` keeps to `bound`, else what failed.
std::string check_size(const std::string& output, std::size_t bound, std::string_view input,
                       const char* name) {
  if (output.size() <= bound) return std::string();
  return std::string(name) + " has " + std::to_string(output.size()) + " bytes for an input of " +
         std::to_string(input.size());
}

// The input's lines as the programs read them: up to its first Ctrl-Z,
// each without its line break (and without the CR of a CR LF).
std::vector<std::string_view> lines_of(std::string_view input) {
  input = input.substr(0, input.find('\x1a'));
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t lf = input.find('\n');
    std::string_view line = input.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (lf == std::string_view::npos) return lines;
    input.remove_prefix(lf + 1);
  }
}

// --- the walk's fast paths ----------------------------------------------

std::string check_walk_paths(std::string_view input) {
  for (std::size_t block : {std::size_t{16}, std::size_t{100}, kestrafon::kReadBlockSize}) {
    for (const kestrafon_test::WalkTwins& twins : kestrafon_test::walk_twins()) {
      if (kestrafon_test::walk_records(twins.fast, input, block) !=
          kestrafon_test::walk_records(twins.plain, input, block)) {
        return std::string("the walk for ") + twins.name + " in blocks of " +
               std::to_string(block) + " differs from its plain step";
      }
    }
  }
  return std::string();
}

// --- kestrafon-check ------------------------------------------------------

kestrafon::RuleSet every_rule() {
  kestrafon::RuleSet rules{};
  rules.fill(true);
  return rules;
}

std::vector<kestrafon::Finding> findings_of(std::string_view input, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(input, block_size);
  std::vector<kestrafon::Finding> found;
  if (!kestrafon::check_suite(reader, every_rule(), found)) found.clear();
  return found;
}

std::string findings_text(std::string_view input, std::size_t block_size) {
  std::string out;
  kestrafon::append_findings(out, kFile, findings_of(input, block_size));
  return out;
}

// The same by the plain step for every line.
std::string plain_findings_text(std::string_view input, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(input, block_size);
  PlainChecker checker;
  checker.state.rules = every_rule();
  if (kestrafon::convert_dynamic_part(reader, checker) != kestrafon::ScanResult::done) {
    return std::string();
  }
  std::string out;
  kestrafon::append_findings(out, kFile, kestrafon::check_end_file(checker.state));
  return out;
}

// Reads a decimal number at `at` up to `end`; false when there is none.
bool take_number(std::string_view line, std::size_t& at, char end, std::uint64_t& n) {
  const std::size_t start = at;
  n = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 18) {
    n = n * 10 + static_cast<std::uint64_t>(line[at++] - '0');
  }
  return at > start && at < line.size() && line[at++] == end;
}

struct FindingLine {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool note = false;
};

// One line of findings, "FILE:LINE:COLUMN: KIND: TEXT"; false when it has
// not that form or holds a byte a terminal would act on.
bool parse_finding_line(std::string_view line, FindingLine& parsed) {
  if (line.substr(0, kFile.size() + 1) != std::string(kFile) + ":") return false;
  std::size_t at = kFile.size() + 1;
  if (!take_number(line, at, ':', parsed.line) || !take_number(line, at, ':', parsed.column)) {
    return false;
  }
  std::string_view rest = line.substr(at);
  if (rest.substr(0, 1) != " ") return false;
  rest.remove_prefix(1);
  parsed.note = rest.substr(0, 6) == "note: ";
  if (!parsed.note && rest.substr(0, 7) != "error: " && rest.substr(0, 9) != "warning: ") {
    return false;
  }
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Every line of the findings has its form, points into the input and comes
// in line order (a note after its finding, wherever it points).
std::string check_finding_lines(std::string_view text, std::string_view input) {
  const std::vector<std::string_view> lines = lines_of(input);
  std::pair<std::uint64_t, std::uint64_t> last{0, 0};
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return "the findings do not end with a line break";
    FindingLine parsed;
    if (!parse_finding_line(text.substr(0, lf), parsed)) {
      return "a finding's line has not the form FILE:LINE:COLUMN: KIND: TEXT";
    }
    // A place is a byte of its line or the end of its text.
    if (parsed.line < 1 || parsed.line > lines.size() || parsed.column < 1 ||
        parsed.column > lines[parsed.line - 1].size() + 1) {
      return "a finding points to no place of the input";
    }
    if (!parsed.note && std::make_pair(parsed.line, parsed.column) < last) {
      return "the findings are not in line order";
    }
    if (!parsed.note) last = {parsed.line, parsed.column};
    text.remove_prefix(lf + 1);
  }
  return std::string();
}

std::string check_findings(std::string_view input) {
  std::string failure;
  const std::string text =
      same_every_way(input, findings_text, "kestrafon-check's findings", failure);
  if (failure.empty()) failure = check_size(text, linear_bound(input), input, "kestrafon-check");
  if (failure.empty()) failure = check_finding_lines(text, input);
  if (!failure.empty()) return failure;
  // Both orders over the findings turned round, so that they have an order
  // to restore and those of one key come in another order than found.
  std::vector<kestrafon::Finding> found = findings_of(input, kestrafon::kReadBlockSize);
  std::reverse(found.begin(), found.end());
  if (kestrafon::finding_order(found) != kestrafon::finding_order_plain(found)) {
    return "the two orders of the findings differ";
  }
  return std::string();
}

// --- kestrafon-tags -------------------------------------------------------

std::vector<kestrafon::TagsSuite> tags_suites(std::string_view input, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(input, block_size);
  kestrafon::TagCollector collector;
  if (kestrafon::collect_tags(reader, collector) != kestrafon::ScanResult::done) return {};
  return {kestrafon::TagsSuite{std::string(kFile), collector.tags}};
}

// Both files, one after the other.
std::string both_files(const std::vector<kestrafon::TagsSuite>& suites) {
  if (suites.empty()) return "the walk failed";
  return kestrafon::tags_file(suites) + "\n--\n" + kestrafon::etags_file(suites);
}

std::string tags_files(std::string_view input, std::size_t block_size) {
  return both_files(tags_suites(input, block_size));
}

// The same by the plain step for every line.
std::string plain_tags_files(std::string_view input, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(input, block_size);
  PlainTagCollector collector;
  if (kestrafon::convert_dynamic_part(reader, collector) != kestrafon::ScanResult::done) {
    return both_files({});
  }
  return both_files({kestrafon::TagsSuite{std::string(kFile), collector.tags}});
}

bool is_name(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t next = text.find(at); next != std::string_view::npos; next = text.find(at)) {
    parts.push_back(text.substr(0, next));
    text.remove_prefix(next + 1);
  }
  parts.push_back(text);
  return parts;
}

using NamedLine = std::pair<std::string, std::uint64_t>;

// The `tags` file: its lines sorted by name, each entry NAME, FILE,
// LINE;", KIND and perhaps a scope, at a line of the input.
std::string check_tags_file(std::string_view file, std::size_t lines,
                            std::vector<NamedLine>& entries) {
  std::string_view last;
  for (std::string_view line : split(file.substr(0, file.size() - 1), '\n')) {
    std::vector<std::string_view> fields = split(line, '\t');
    if (fields[0] < last) return "the tags file is not sorted by name";
    last = fields[0];
    // The header's lines have three fields; an entry may have a name that
    // begins as theirs do (a suite's names are its bytes).
    if (fields.size() == 3 && fields[0].substr(0, 6) == "!_TAG_") continue;
    std::size_t at = 0;
    std::uint64_t number = 0;
    if ((fields.size() != 4 && fields.size() != 5) || !is_name(fields[0]) || fields[1] != kFile ||
        !take_number(fields[2], at, ';', number) || fields[2].substr(at) != "\"" ||
        fields[3].size() != 1 ||
        std::string_view("cstdl").find(fields[3][0]) == std::string_view::npos) {
      return "a line of the tags file has not the form NAME FILE LINE;\" KIND";
    }
    if (number < 1 || number > lines) return "a tag points to no line of the input";
    entries.emplace_back(fields[0], number);
  }
  return std::string();
}

// The `TAGS` file: one section whose size is its entries' bytes, each
// DEL NAME SOH LINE ",".
std::string check_etags_file(std::string_view file, std::vector<NamedLine>& entries) {
  const std::string head = "\f\n" + std::string(kFile) + ",";
  if (file.substr(0, head.size()) != head) return "the TAGS file has no section head";
  std::size_t at = head.size();
  std::uint64_t size = 0;
  if (!take_number(file, at, '\n', size) || size != file.size() - at) {
    return "the size of the TAGS file's section is not that of its entries";
  }
  for (std::string_view line : split(file.substr(at, file.size() - at - (size > 0)), '\n')) {
    if (size == 0) break;
    std::size_t soh = line.find('\x01');
    std::size_t digits = soh + 1;
    std::uint64_t number = 0;
    if (line.empty() || line[0] != '\x7f' || soh == std::string_view::npos ||
        !is_name(line.substr(1, soh - 1)) || !take_number(line, digits, ',', number) ||
        digits != line.size()) {
      return "an entry of the TAGS file has not the form DEL NAME SOH LINE ,";
    }
    entries.emplace_back(line.substr(1, soh - 1), number);
  }
  return std::string();
}

std::string check_tags(std::string_view input) {
  std::string failure;
  const std::string both = same_every_way(input, tags_files, "kestrafon-tags' files", failure);
  if (failure.empty()) failure = check_size(both, linear_bound(input), input, "kestrafon-tags");
  if (!failure.empty()) return failure;
  const std::size_t gap = both.find("\n--\n");
  if (gap == std::string::npos) return "kestrafon-tags' walk failed";
  std::vector<NamedLine> tags;
  std::vector<NamedLine> etags;
  failure = check_tags_file(std::string_view(both).substr(0, gap), lines_of(input).size(), tags);
  if (failure.empty()) failure = check_etags_file(std::string_view(both).substr(gap + 4), etags);
  if (!failure.empty()) return failure;
  std::sort(tags.begin(), tags.end());
  std::sort(etags.begin(), etags.end());
  if (tags != etags) return "the tags file and the TAGS file hold other entries";
  return std::string();
}

// --- kestrafon-html -------------------------------------------------------

std::string page_of(std::string_view input, std::size_t block_size) {
  // A small buffer, so that the page's writes also fall on its flushes.
  const kestrafon::PageInMemory page = kestrafon::page_in_memory(input, kFile, block_size, 4096);
  if (!page.ready || page.result != kestrafon::ScanResult::done) return "the page failed";
  return page.page;
}

}  // namespace

std::size_t page_size_bound(std::string_view input) {
  return kFixedBytes + kPageBytesPerInputByte * input.size();
}

namespace {

// Every value of the attribute `name` on the page.
std::vector<std::string_view> attribute_values(std::string_view page, std::string_view name) {
  std::vector<std::string_view> values;
  const std::string open = " " + std::string(name) + "=\"";
  for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
    at += open.size();
    const std::size_t end = page.find('"', at);
    if (end == std::string_view::npos) break;
    values.push_back(page.substr(at, end - at));
  }
  return values;
}

std::string check_page(std::string_view input) {
  std::string failure;
  const std::string page = same_every_way(input, page_of, "kestrafon-html's page", failure);
  if (failure.empty()) failure = check_size(page, page_size_bound(input), input, "kestrafon-html");
  if (!failure.empty()) return failure;
  if (page.size() < 8 || page.compare(page.size() - 8, 8, "</html>\n") != 0) {
    return "the page does not end with </html>";
  }
  std::vector<std::string_view> ids = attribute_values(page, "id");
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
    return "an id of the page stands twice";
  for (std::string_view href : attribute_values(page, "href")) {
    if (href.empty() || href[0] != '#' ||
        !std::binary_search(ids.begin(), ids.end(), href.substr(1))) {
      return "a link of the page names no id of the page";
    }
  }
  return std::string();
}

// kestrafon-check's and kestrafon-tags' walks, which ask for places, give
// what their plain steps give.
std::string check_program_walks(std::string_view input) {
  for (std::size_t block : {std::size_t{16}, kestrafon::kReadBlockSize}) {
    if (findings_text(input, block) != plain_findings_text(input, block)) {
      return "kestrafon-check's walk in blocks of " + std::to_string(block) +
             " finds other than its plain step";
    }
    if (tags_files(input, block) != plain_tags_files(input, block)) {
      return "kestrafon-tags' walk in blocks of " + std::to_string(block) +
             " tags other than its plain step";
    }
  }
  return std::string();
}

}  // namespace

std::string check_programs(std::string_view input) {
  for (auto check :
       {check_walk_paths, check_program_walks, check_findings, check_tags, check_page}) {
    std::string failure = check(input);
    if (!failure.empty()) return failure;
  }
  return std::string();
}

}  // namespace kestrafon_fuzz
