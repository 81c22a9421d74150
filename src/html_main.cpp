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

#ifndef KESTRAFON_VERSION
#define KESTRAFON_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "kestrafon-html";
constexpr const char* kDefaultPage = "kestrafon.html";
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

int fail(const char* name, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(error));
  return kExitFailure;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return kExitUsage;
}

struct CommandLine {
  const char* suite = nullptr;
  const char* page = kDefaultPage;
};

// Options and the one operand in any order, as the GNU tools take them;
// "--" ends the options. Returns -1 to go on, else the exit status.
int parse_command_line(int argc, char** argv, CommandLine& line) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "-h" || arg == "--help") {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
      } else if (arg == "--version") {
        std::printf("%s %s\n", kProgram, KESTRAFON_VERSION);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
      } else if (arg == "-o") {
        if (i + 1 == argc) return usage_error("option '-o' needs a FILE");
        line.page = argv[++i];
      } else if (arg.compare(0, 2, "-o") == 0) {
        line.page = argv[i] + 2;
      } else {
        return usage_error("unknown option '" + std::string(arg) + "'");
      }
    } else if (line.suite != nullptr) {
      return usage_error("one SUITE only, not also '" + std::string(arg) + "'");
    } else {
      line.suite = argv[i];
    }
  }
  if (line.suite == nullptr) return usage_error("no SUITE given");
  return -1;
}

// The last part of a path, for a title.
std::string_view base_name(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the page goes: standard output, an existing device or FIFO written
// directly, or a temporary beside FILE that replaces it once complete.
struct PageTarget {
  const char* name = kDefaultPage;  // for messages
  int fd = -1;
  bool direct = false;
  kestrafon::Output file;
};

int open_target(const char* page_arg, PageTarget& target) {
  if (std::strcmp(page_arg, "-") == 0) {
    target.name = kStandardOutput;
    if (!kestrafon::descriptor_open(1)) return fail(target.name, EBADF);
    kestrafon::set_binary_mode(1);
    target.fd = 1;
    target.direct = true;
    return -1;
  }
  target.name = page_arg;
  switch (kestrafon::path_kind(page_arg)) {
    case kestrafon::PathKind::directory:
      return fail(page_arg, EISDIR);
    case kestrafon::PathKind::other:
      target.fd = kestrafon::open_for_writing(page_arg);
      if (target.fd < 0) return fail(page_arg, errno);
      target.direct = true;
      return -1;
    case kestrafon::PathKind::regular:
      if (!kestrafon::may_write(page_arg)) return fail(page_arg, EACCES);
      break;
    case kestrafon::PathKind::missing:
      break;
  }
  errno = 0;
  if (!kestrafon::open_output(target.file, page_arg)) return fail(page_arg, errno ? errno : EIO);
  target.fd = target.file.fd;
  return -1;
}

// Opens the suite; a pipe or a device is gathered into a temporary first,
// since the page needs two passes. Returns -1 to go on, else the status.
int open_suite(const char* suite_arg, int& fd) {
  bool from_stdin = std::strcmp(suite_arg, "-") == 0;
  if (from_stdin) {
    if (!kestrafon::descriptor_open(0)) return fail(suite_arg, EBADF);
    kestrafon::set_binary_mode(0);
    fd = 0;
  } else {
    fd = kestrafon::open_suite(suite_arg);
    if (fd < 0) return fail(suite_arg, errno);
  }
  if (kestrafon::is_regular_file(fd) && kestrafon::rewind_file(fd)) return -1;
  bool read_failed = false;
  const char* temporary_dir = nullptr;
  int gathered = kestrafon::gather_into_temporary(fd, read_failed, temporary_dir);
  int error = errno;
  if (!from_stdin) kestrafon::close_file(fd);
  fd = gathered;
  if (gathered >= 0) return -1;
  return fail(read_failed ? suite_arg : temporary_dir, error);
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

int run(const CommandLine& line) {
  int input = -1;
  // The page's target first: a page that cannot be written fails before the
  // suite is read, and a suite from a pipe is gathered only when needed.
  PageTarget target;
  int status = open_target(line.page, target);
  if (status >= 0) return status;
  status = open_suite(line.suite, input);
  if (status >= 0) return status;

  bool from_stdin = std::strcmp(line.suite, "-") == 0;
  std::string_view title_name = from_stdin ? "standard input" : base_name(line.suite);
  Passes passes;
  try {
    passes = write_page(input, title_name, target.fd);
  } catch (const std::bad_alloc&) {
    kestrafon::close_file(input);
    return fail(line.suite, ENOMEM);
  }
  int error = errno;
  kestrafon::close_file(input);
  if (passes.result == kestrafon::ScanResult::read_error) return fail(line.suite, error);
  if (passes.result == kestrafon::ScanResult::write_error) return fail(target.name, error);
  if (target.direct) {
    // Standard output stays open for the shell; a device or FIFO is closed.
    if (target.fd != 1 && !kestrafon::close_file(target.fd)) return fail(target.name, errno);
  } else if (!kestrafon::publish_output(target.file)) {
    return fail(target.name, errno ? errno : EIO);
  }
  if (!passes.has_tests) {
    std::fprintf(stderr, "%s: %s: warning: no test case or test step in the suite\n", kProgram,
                 line.suite);
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  kestrafon::prepare_process();
  CommandLine line;
  int status = parse_command_line(argc, argv, line);
  if (status >= 0) return status;
  return run(line);
}
