// kestrafon-html [-o FILE] SUITE.mp: the dynamic behaviour of a TTCN-MP suite
// as one self-contained web page, kestrafon.html in the current directory by
// default. Quiet on success; messages on standard error; status 0 on
// success, 1 on failure, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "files.h"
#include "html_conversion.h"
#include "html_files.h"
#include "html_page.h"
#include "line_reader.h"
#include "program_args.h"

#ifndef KESTRAFON_VERSION
#define KESTRAFON_VERSION "unknown"
#endif

namespace {

using kestrafon::ConsoleName;
using kestrafon::PathChar;

constexpr const char* kProgram = "kestrafon-html";
#ifdef _WIN32
constexpr const wchar_t* kDefaultPage = L"kestrafon.html";
#else
constexpr const char* kDefaultPage = "kestrafon.html";
#endif
constexpr const char* kStandardOutput = "standard output";

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

const char kHelp[] =
    "Usage: kestrafon-html [-o FILE] SUITE.mp\n"
    "Writes the dynamic behaviour of a TTCN-MP suite as one web page: every test\n"
    "case and test step with its numbered rows, as kestrafon lists them.\n"
    "The page is kestrafon.html in the current directory, or FILE.\n"
    "\n"
    "  -o FILE     write the page to FILE; '-' writes it to standard output\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of the options (for a SUITE that begins with '-')\n"
    "\n"
    "SUITE '-' reads the suite from standard input.\n";

// `name` as the console shows it.
int fail(const char* name, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(error));
  return kExitFailure;
}

int fail_path(const PathChar* path, int error) {
  const ConsoleName name(path);
  return fail(name.text, error);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return kExitUsage;
}

struct CommandLine {
  const PathChar* suite = nullptr;
  const PathChar* page = kDefaultPage;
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

// Options and the one operand in any order, as the GNU tools take them;
// "--" ends the options. Returns -1 to go on, else the exit status.
int parse_command_line(int argc, PathChar** argv, CommandLine& line) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const PathChar* arg = argv[i];
    if (!options_ended && starts_with(arg, "-") && !is_word(arg, "-")) {
      if (is_word(arg, "--")) {
        options_ended = true;
      } else if (is_word(arg, "-h") || is_word(arg, "--help")) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
      } else if (is_word(arg, "--version")) {
        std::printf("%s %s\n", kProgram, KESTRAFON_VERSION);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
      } else if (is_word(arg, "-o")) {
        if (i + 1 == argc) return usage_error("option '-o' needs a FILE");
        line.page = argv[++i];
      } else if (starts_with(arg, "-o")) {
        line.page = after_prefix(arg, "-o");
      } else {
        const ConsoleName shown(arg);
        return usage_error("unknown option '" + std::string(shown.text) + "'");
      }
    } else if (line.suite != nullptr) {
      const ConsoleName shown(arg);
      return usage_error("one SUITE only, not also '" + std::string(shown.text) + "'");
    } else {
      line.suite = argv[i];
    }
  }
  if (line.suite == nullptr) return usage_error("no SUITE given");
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

bool is_dash(const PathChar* arg) {
  return is_word(arg, "-");
}

// Where the page goes: standard output, an existing device or FIFO written
// directly, or a temporary beside FILE that replaces it once complete.
struct PageTarget {
  const char* name = nullptr;  // for messages, as the console shows it
  int fd = -1;
  bool direct = false;
  kestrafon::Output file;
};

int open_target(const PathChar* page_arg, const char* page_name, PageTarget& target) {
  if (is_dash(page_arg)) {
    target.name = kStandardOutput;
    if (!kestrafon::descriptor_open(1)) return fail(target.name, EBADF);
    kestrafon::set_binary_mode(1);
    target.fd = 1;
    target.direct = true;
    return -1;
  }
  target.name = page_name;
  switch (kestrafon::path_kind(page_arg)) {
    case kestrafon::PathKind::directory:
      return fail(page_name, EISDIR);
    case kestrafon::PathKind::other:
      target.fd = kestrafon::open_for_writing(page_arg);
      if (target.fd < 0) return fail(page_name, errno);
      target.direct = true;
      return -1;
    case kestrafon::PathKind::regular:
      if (!kestrafon::may_write(page_arg)) return fail(page_name, EACCES);
      break;
    case kestrafon::PathKind::missing:
      break;
  }
  errno = 0;
  if (!kestrafon::open_output(target.file, page_arg)) return fail(page_name, errno ? errno : EIO);
  target.fd = target.file.fd;
  return -1;
}

// Opens the suite; a pipe or a device is gathered into a temporary first,
// since the page needs two passes. Returns -1 to go on, else the status.
int open_suite(const PathChar* suite_arg, const char* suite_name, int& fd) {
  bool from_stdin = is_dash(suite_arg);
  if (from_stdin) {
    if (!kestrafon::descriptor_open(0)) return fail(suite_name, EBADF);
    kestrafon::set_binary_mode(0);
    fd = 0;
  } else {
    fd = kestrafon::open_suite(suite_arg);
    if (fd < 0) return fail(suite_name, errno);
  }
  if (kestrafon::is_regular_file(fd) && kestrafon::rewind_file(fd)) return -1;
  bool read_failed = false;
  const PathChar* temporary_dir = nullptr;
  int gathered = kestrafon::gather_into_temporary(fd, read_failed, temporary_dir);
  int error = errno;
  if (!from_stdin) kestrafon::close_file(fd);
  fd = gathered;
  if (gathered >= 0) return -1;
  return read_failed ? fail(suite_name, error) : fail_path(temporary_dir, error);
}

struct Passes {
  kestrafon::ScanResult result = kestrafon::ScanResult::done;
  bool has_tests = false;
};

// Both passes over the suite at `input`, the page written to `out`.
Passes write_page(int input, std::string_view title_name, int out) {
  Passes passes;
  kestrafon::SuiteFacts facts;
  // The title from the lines before "$DynamicPart", then the names from the
  // whole suite: each read from the start.
  for (int part = 0; part < 2; ++part) {
    kestrafon::LineReader first = kestrafon::reader_from_fd(input);
    if (first.block == nullptr) throw std::bad_alloc();
    bool read = part == 0 ? kestrafon::read_suite_facts(first, facts)
                          : kestrafon::collect_names(first, facts.names);
    if (!read || !kestrafon::rewind_file(input)) {
      errno = first.failed ? first.error : errno;
      passes.result = kestrafon::ScanResult::read_error;
      return passes;
    }
  }
  kestrafon::LineReader second = kestrafon::reader_from_fd(input);
  kestrafon::HtmlPage page = kestrafon::page_to_fd(out);
  if (second.block == nullptr || !kestrafon::page_ready(page)) throw std::bad_alloc();
  kestrafon::begin_page(page, kestrafon::page_title(facts, title_name), &facts.names);
  passes.result = kestrafon::convert_to_page(second, page);
  if (passes.result == kestrafon::ScanResult::read_error) {
    errno = second.error;
    return passes;
  }
  if (passes.result == kestrafon::ScanResult::done) kestrafon::end_page(page);
  if (!kestrafon::flush_page(page)) {
    passes.result = kestrafon::ScanResult::write_error;
    errno = page.out.error;
  }
  passes.has_tests = page.has_tests;
  return passes;
}

// The names in messages are the console's (the ANSI code page on Windows);
// the title's is the whole name as UTF-8.
int convert(const CommandLine& line) {
  const ConsoleName suite_name(line.suite);
  const ConsoleName page_name(line.page);
  int input = -1;
  // The page's target first: a page that cannot be written fails before the
  // suite is read, and a suite from a pipe is gathered only when needed.
  PageTarget target;
  int status = open_target(line.page, page_name.text, target);
  if (status >= 0) return status;
  status = open_suite(line.suite, suite_name.text, input);
  if (status >= 0) return status;

  bool from_stdin = is_dash(line.suite);
  Passes passes;
  try {
    const std::string suite_path = kestrafon::name_for_page(line.suite);
    std::string_view title_name = from_stdin ? "standard input" : base_name(suite_path);
    passes = write_page(input, title_name, target.fd);
  } catch (const std::bad_alloc&) {
    kestrafon::close_file(input);
    return fail(suite_name.text, ENOMEM);
  }
  int error = errno;
  kestrafon::close_file(input);
  if (passes.result == kestrafon::ScanResult::read_error) return fail(suite_name.text, error);
  if (passes.result == kestrafon::ScanResult::write_error) return fail(target.name, error);
  if (target.direct) {
    // Standard output stays open for the shell; a device or FIFO is closed.
    if (target.fd != 1 && !kestrafon::close_file(target.fd)) return fail(target.name, errno);
  } else if (!kestrafon::publish_output(target.file)) {
    return fail(target.name, errno ? errno : EIO);
  }
  if (!passes.has_tests) {
    std::fprintf(stderr, "%s: %s: warning: no test case or test step in the suite\n", kProgram,
                 suite_name.text);
  }
  return kExitSuccess;
}

// argv as the system gives it: every name opens as it is.
int run(int argc, PathChar** argv) {
  kestrafon::prepare_process();
  CommandLine line;
  int status = parse_command_line(argc, argv, line);
  if (status >= 0) return status;
  return convert(line);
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
