// kestrafon-html [-o FILE | --split DIR] SUITE.mp: the dynamic behaviour of
// a TTCN-MP suite as one self-contained web page, kestrafon.html in the
// current directory by default, or as a set of pages in DIR, one for each
// test group, with an index page. Quiet on success; messages on standard error; status 0 on
// success, 1 on failure, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "files.h"
#include "html_conversion.h"
#include "html_page.h"
#include "html_page_set.h"
#include "html_split.h"
#include "line_reader.h"
#include "program_args.h"

#ifndef KESTRAFON_VERSION
#define KESTRAFON_VERSION "unknown"
#endif

namespace {

using kestrafon::ConsoleName;
using kestrafon::PathChar;

constexpr const char* kProgram = "kestrafon-html";
constexpr const PathChar* kDefaultPage = KESTRAFON_PATH("kestrafon.html");
constexpr const char* kStandardInput = "standard input";
constexpr const char* kStandardOutput = "standard output";

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

const char kHelp[] =
    "Usage: kestrafon-html [-o FILE | --split DIR] SUITE.mp\n"
    "Writes the dynamic behaviour of a TTCN-MP suite as one web page: every test\n"
    "case and test step with its numbered rows, as kestrafon lists them.\n"
    "The page is kestrafon.html in the current directory, or FILE.\n"
    "\n"
    "  -o FILE, --output=FILE  write the page to FILE; '-' writes it to standard\n"
    "                          output\n"
    "  --split=DIR             write one page for each test group into DIR (made\n"
    "                          when it does not exist), and index.html there that\n"
    "                          links them\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n"
    "  --                      end of the options (for a SUITE that begins with '-')\n"
    "\n"
    "SUITE '-' reads the suite from standard input.\n";

// `name` as the console shows it.
int fail(const char* name, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(error));
  return kExitFailure;
}

int fail_because(const char* name, const char* reason) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, reason);
  return kExitFailure;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return kExitUsage;
}

// `text` around the argument as the console shows it.
int usage_error(const char* before, const PathChar* arg, const char* after) {
  const ConsoleName shown(arg);
  return usage_error(before + std::string(shown.text) + after);
}

struct CommandLine {
  const PathChar* suite = nullptr;
  const PathChar* page = kDefaultPage;
  bool page_given = false;
  const PathChar* split = nullptr;  // the directory of a split set, or null
};

// What follows `ascii` at the start of `arg`, or null when `arg` does not
// start with it. Compared unit by unit: on Windows on the wide argument
// itself, so that no character outside the code page turns into an option
// through its best fit (U+2212, the minus sign, as '-').
const PathChar* after_prefix(const PathChar* arg, std::string_view ascii) {
  for (char c : ascii) {
    if (*arg != static_cast<PathChar>(c)) return nullptr;
    ++arg;
  }
  return arg;
}

bool starts_with(const PathChar* arg, std::string_view ascii) {
  return after_prefix(arg, ascii) != nullptr;
}

bool is_word(const PathChar* arg, std::string_view ascii) {
  const PathChar* rest = after_prefix(arg, ascii);
  return rest != nullptr && *rest == 0;
}

bool is_dash(const PathChar* arg) {
  return is_word(arg, "-");
}

enum class Option { help, output, split, version };

struct LongOption {
  std::string_view name;
  Option option;
};
const LongOption kLongOptions[] = {{"help", Option::help},
                                   {"output", Option::output},
                                   {"split", Option::split},
                                   {"version", Option::version}};

// The long option that `body` (an argument after its "--", up to a '=')
// names: the one it spells out, else the only one it begins, as
// getopt_long takes them. Returns the number of options it could be.
int match_long_option(const PathChar* body, std::size_t length, Option& option) {
  int candidates = 0;
  for (const LongOption& known : kLongOptions) {
    if (length > known.name.size() || !starts_with(body, known.name.substr(0, length))) continue;
    option = known.option;
    if (length == known.name.size()) return 1;
    ++candidates;
  }
  return candidates;
}

// The state of the scan of the command line, and what it found.
struct Scan {
  int argc = 0;
  PathChar** argv = nullptr;
  int i = 0;  // the argument being read
  CommandLine line;
};

// Shows the help or the version; the status is that of the console write.
int show(Option option) {
  if (option == Option::help) {
    std::fputs(kHelp, stdout);
  } else {
    std::printf("%s %s\n", kProgram, KESTRAFON_VERSION);
  }
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

// "--NAME", "--NAME=VALUE" or "--NAME VALUE". Returns -1 to go on, else the
// exit status.
int long_option(Scan& scan) {
  const PathChar* arg = scan.argv[scan.i];
  const PathChar* body = arg + 2;
  std::size_t length = 0;
  while (body[length] != 0 && body[length] != '=') ++length;
  const PathChar* value = body[length] == '=' ? body + length + 1 : nullptr;
  Option option = Option::help;
  const int candidates = match_long_option(body, length, option);
  if (candidates == 0) return usage_error("unknown option '", arg, "'");
  if (candidates > 1) return usage_error("option '", arg, "' is ambiguous");
  if (option != Option::output && option != Option::split) {
    if (value != nullptr) return usage_error("option '", arg, "' doesn't allow an argument");
    return show(option);
  }
  const bool split = option == Option::split;
  if (value == nullptr) {
    if (scan.i + 1 == scan.argc) {
      return usage_error(split ? "option '--split' needs a DIR" : "option '--output' needs a FILE");
    }
    value = scan.argv[++scan.i];
  }
  if (split) {
    scan.line.split = value;
  } else {
    scan.line.page = value;
    scan.line.page_given = true;
  }
  return -1;
}

// One argument that begins with '-' (and is not "-" or "--").
int option(Scan& scan) {
  const PathChar* arg = scan.argv[scan.i];
  if (starts_with(arg, "--")) return long_option(scan);
  if (is_word(arg, "-h")) return show(Option::help);
  if (is_word(arg, "-o")) {
    if (scan.i + 1 == scan.argc) return usage_error("option '-o' needs a FILE");
    scan.line.page = scan.argv[++scan.i];
    scan.line.page_given = true;
  } else if (starts_with(arg, "-o")) {
    scan.line.page = after_prefix(arg, "-o");
    scan.line.page_given = true;
  } else {
    return usage_error("unknown option '", arg, "'");
  }
  return -1;
}

// Options and the one operand in any order, as the GNU tools take them;
// "--" ends the options. Every name is looked at only once the whole line
// is known to be right. Returns -1 to go on, else the exit status.
int parse_command_line(int argc, PathChar** argv, CommandLine& line) {
  Scan scan;
  scan.argc = argc;
  scan.argv = argv;
  bool options_ended = false;
  for (scan.i = 1; scan.i < argc; ++scan.i) {
    const PathChar* arg = argv[scan.i];
    if (!options_ended && is_word(arg, "--")) {
      options_ended = true;
    } else if (!options_ended && starts_with(arg, "-") && !is_dash(arg)) {
      int status = option(scan);
      if (status >= 0) return status;
    } else if (scan.line.suite != nullptr) {
      return usage_error("one SUITE only, not also '", arg, "'");
    } else {
      scan.line.suite = arg;
    }
  }
  if (scan.line.suite == nullptr) return usage_error("no SUITE given");
  if (*scan.line.suite == 0) return usage_error("empty SUITE name");
  if (*scan.line.page == 0) return usage_error("empty FILE name");
  if (scan.line.split != nullptr) {
    if (scan.line.page_given) return usage_error("options '--split' and '-o' exclude each other");
    if (*scan.line.split == 0) return usage_error("empty DIR name");
  }
  line = scan.line;
  return -1;
}

// The last part of a path, for a title: after the last '/', and on Windows
// also after the last '\\' (elsewhere a byte of a name like any other).
std::string_view base_name(std::string_view path) {
#ifdef _WIN32
  std::size_t slash = path.find_last_of("/\\");
#else
  std::size_t slash = path.rfind('/');
#endif
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct Passes {
  kestrafon::ScanResult result = kestrafon::ScanResult::done;
  bool has_tests = false;
};

// The first pass: the title from the lines before "$DynamicPart", then the
// names and the findings from the whole suite, each read from the start.
// False on a failed read, errno saying why.
bool read_facts(const kestrafon::Suite& suite, kestrafon::SuiteFacts& facts, bool for_split) {
  for (int part = 0; part < 2; ++part) {
    kestrafon::LineReader first = kestrafon::reader_from_fd(suite.fd);
    if (first.block == nullptr) throw std::bad_alloc();
    bool read = part == 0 ? kestrafon::read_suite_facts(first, facts)
                          : kestrafon::collect_names(first, facts.names, facts.findings, for_split);
    if (!read || !kestrafon::rewind_suite(suite)) {
      errno = first.failed ? first.error : errno;
      return false;
    }
  }
  return true;
}

// Both passes over the suite, the page written to `out`.
Passes write_page(const kestrafon::Suite& suite, std::string_view title_name, int out) {
  Passes passes;
  kestrafon::SuiteFacts facts;
  if (!read_facts(suite, facts, false)) {
    passes.result = kestrafon::ScanResult::read_error;
    return passes;
  }
  kestrafon::LineReader second = kestrafon::reader_from_fd(suite.fd);
  kestrafon::HtmlPage page = kestrafon::page_to_fd(out);
  if (second.block == nullptr || !kestrafon::page_ready(page)) throw std::bad_alloc();
  kestrafon::begin_page(page, kestrafon::page_title(facts, title_name), &facts.names,
                        &facts.findings);
  passes.result = kestrafon::convert_to_page(second, page);
  if (passes.result == kestrafon::ScanResult::read_error) {
    errno = second.error;
    return passes;
  }
  if (passes.result == kestrafon::ScanResult::done) kestrafon::end_page(page);
  if (!kestrafon::flush_page(page)) {
    passes.result = kestrafon::ScanResult::write_error;
    errno = page.renderer.out.error;
  }
  passes.has_tests = kestrafon::page_has_tests(page);
  return passes;
}

// The split set's sink goes from page to page of `context`, a PageSet.
bool point_to_page(void* context, kestrafon::Sink& out, std::uint32_t page) {
  int fd = kestrafon::page_descriptor(*static_cast<kestrafon::PageSet*>(context), page);
  if (fd < 0) return false;
  out.fd = fd;
  return true;
}

// Both passes over the suite, the pages written into `set`; on a write
// error `failed_page` is the page that failed.
Passes write_split(const kestrafon::Suite& suite, std::string_view title_name,
                   kestrafon::PageSet& set, long long& failed_page) {
  Passes passes;
  kestrafon::SuiteFacts facts;
  if (!read_facts(suite, facts, true)) {
    passes.result = kestrafon::ScanResult::read_error;
    return passes;
  }
  const kestrafon::SplitPlan plan = kestrafon::plan_split(facts.names, facts.findings);
  kestrafon::LineReader second = kestrafon::reader_from_fd(suite.fd);
  kestrafon::HtmlPage page = kestrafon::page_to_fd(set.pages[0].file.fd);
  if (second.block == nullptr || !kestrafon::page_ready(page)) throw std::bad_alloc();
  kestrafon::SplitOutput split;
  split.plan = &plan;
  split.point_to = point_to_page;
  split.context = &set;
  kestrafon::begin_split_pages(page, split, kestrafon::page_title(facts, title_name), facts.names,
                               facts.findings);
  passes.result = kestrafon::convert_to_page(second, page);
  if (passes.result == kestrafon::ScanResult::read_error) {
    errno = second.error;
    return passes;
  }
  if (passes.result == kestrafon::ScanResult::done) kestrafon::end_split_pages(page);
  if (!kestrafon::flush_page(page)) {
    passes.result = kestrafon::ScanResult::write_error;
    errno = page.renderer.out.error;
    // A page that could not be opened, or the one being written.
    failed_page = set.failed >= 0 ? set.failed : split.current;
  }
  passes.has_tests = kestrafon::page_has_tests(page);
  return passes;
}

// The names of a run's files in messages, as the console shows them (the
// ANSI code page on Windows).
struct RunNames {
  explicit RunNames(const CommandLine& line)
      : suite_arg(line.suite), page_arg(line.page), suite_shown(line.suite), page_shown(line.page) {
    suite = is_dash(line.suite) ? kStandardInput : suite_shown.text;
    page = is_dash(line.page) ? kStandardOutput : page_shown.text;
  }
  const PathChar* suite_arg;
  const PathChar* page_arg;
  const ConsoleName suite_shown;
  const ConsoleName page_shown;
  const char* suite = nullptr;
  const char* page = nullptr;
};

// Why the target was not opened, as the message says it.
int target_failure(kestrafon::Opened opened, const kestrafon::Target& target,
                   const RunNames& names) {
  if (opened == kestrafon::Opened::same_file) {
    return fail_because(names.suite, "the page would replace the suite");
  }
  if (opened == kestrafon::Opened::refused) {
    const std::string reason = std::string("the page cannot be written into ") + target.system;
    return fail_because(names.page, reason.c_str());
  }
  return fail(names.page, errno);
}

// A suite that cannot be read twice (a pipe, a terminal) gathered into a
// store it can. Returns -1 to go on, else the exit status.
int gather_suite(const RunNames& names, kestrafon::Suite& suite) {
  const PathChar* store = nullptr;
  switch (kestrafon::make_rereadable(suite, store)) {
    case kestrafon::Gathered::ready:
      return -1;
    case kestrafon::Gathered::read_failed:
      return fail(names.suite, errno);
    case kestrafon::Gathered::store_failed:
      break;
  }
  const int error = errno;
  const ConsoleName shown(store);
  const std::string doing = std::string(names.suite) + ": gathering it in " + shown.text;
  return fail(doing.c_str(), error);
}

// The suite opened, then the target, checked against each other, and only
// then a stream gathered. Returns -1 to go on, else the exit status.
int open_files(const RunNames& names, kestrafon::Suite& suite, kestrafon::Target& target) {
  if (!kestrafon::open_suite(suite, is_dash(names.suite_arg) ? nullptr : names.suite_arg)) {
    return fail(names.suite, errno);
  }
  kestrafon::Opened opened =
      kestrafon::open_target(target, is_dash(names.page_arg) ? nullptr : names.page_arg, suite);
  if (opened != kestrafon::Opened::open) return target_failure(opened, target, names);
  return gather_suite(names, suite);
}

// A page of the split set failed: its message, with its whole path.
int page_failure(const kestrafon::PageSet& set, long long page) {
  const int error = errno;
  const ConsoleName shown(set.pages[static_cast<std::size_t>(page)].path.c_str());
  return fail(shown.text, error);
}

// The title's name: the suite's whole name as UTF-8, its last part.
std::string suite_title_name(const CommandLine& line) {
  if (is_dash(line.suite)) return std::string(kStandardInput);
  const std::string suite_path = kestrafon::utf8_form(line.suite);
  return std::string(base_name(suite_path));
}

int warn_without_tests(const Passes& passes, const RunNames& names) {
  if (!passes.has_tests) {
    std::fprintf(stderr, "%s: %s: warning: no test case or test step in the suite\n", kProgram,
                 names.suite);
  }
  return kExitSuccess;
}

// Opens the suite and the directory, writes every page and puts them in
// place, all of them or none: as convert does for one page.
int convert_split(const CommandLine& line) {
  const RunNames names(line);
  kestrafon::Suite suite;
  if (!kestrafon::open_suite(suite, is_dash(line.suite) ? nullptr : line.suite)) {
    return fail(names.suite, errno);
  }
  kestrafon::PageSet set;
  if (!kestrafon::open_page_set(set, line.split)) {
    if (set.failed >= 0) return page_failure(set, set.failed);
    const int error = errno;
    const ConsoleName dir(line.split);
    return fail(dir.text, error);
  }
  int status = gather_suite(names, suite);
  if (status >= 0) return status;
  Passes passes;
  long long failed_page = 0;
  try {
    const std::string title_name = suite_title_name(line);
    passes = write_split(suite, title_name, set, failed_page);
  } catch (const std::bad_alloc&) {
    return fail(names.suite, ENOMEM);
  }
  if (passes.result == kestrafon::ScanResult::read_error) return fail(names.suite, errno);
  if (passes.result == kestrafon::ScanResult::write_error) return page_failure(set, failed_page);
  if (!kestrafon::publish_page_set(set)) return page_failure(set, set.failed);
  return warn_without_tests(passes, names);
}

// Opens the files, writes the page and puts it in place. Every allocation
// that fails, wherever it is, ends here: the earlier page stays.
int convert(const CommandLine& line) {
  const RunNames names(line);
  kestrafon::Suite suite;
  kestrafon::Target target;
  int status = open_files(names, suite, target);
  if (status >= 0) return status;
  Passes passes;
  try {
    const std::string title_name = suite_title_name(line);
    passes = write_page(suite, title_name, target.fd);
  } catch (const std::bad_alloc&) {
    return fail(names.suite, ENOMEM);
  }
  if (passes.result == kestrafon::ScanResult::read_error) return fail(names.suite, errno);
  if (passes.result == kestrafon::ScanResult::write_error) return fail(names.page, errno);
  if (!kestrafon::finish_target(target)) return fail(names.page, errno);
  return warn_without_tests(passes, names);
}

// argv as the system gives it: every name opens as it is. Memory that runs
// out outside the conversion (a message being put together) still ends
// with a message and status 1.
int run(int argc, PathChar** argv) {
  kestrafon::prepare_process();
  try {
    CommandLine line;
    int status = parse_command_line(argc, argv, line);
    if (status >= 0) return status;
    return line.split != nullptr ? convert_split(line) : convert(line);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", kProgram, std::strerror(ENOMEM));
    return kExitFailure;
  }
}

}  // namespace

// The wide command line on Windows (-municode for mingw), so that a name
// outside the ANSI code page reaches the program whole.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return run(argc, argv);
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
