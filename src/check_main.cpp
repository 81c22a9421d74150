// kestrafon-check [OPTION]... SUITE...: the mistakes of TTCN-MP suites as
// compiler-style diagnostics, one line per finding on standard output.
// Status 0 without errors, 1 with errors (or warnings, when they count as
// errors), 2 for a wrong command line or a suite that could not be read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "line_reader.h"
#include "platform.h"
#include "program_args.h"
#include "rules.h"
#include "rules_output.h"

#ifndef KESTRAFON_VERSION
#define KESTRAFON_VERSION "unknown"
#endif

namespace {

using kestrafon::ConsoleName;
using kestrafon::PathChar;

constexpr const char* kProgram = "kestrafon-check";

enum ExitStatus { kExitClean = 0, kExitFindings = 1, kExitTrouble = 2 };

const char kHelp[] =
    "Usage: kestrafon-check [OPTION]... SUITE...\n"
    "Checks TTCN-MP suites: attaches, GOTOs, labels, names, levels, verdicts and\n"
    "defaults. One line per finding on standard output, as FILE:LINE:COLUMN:\n"
    "error: TEXT [RULE] (or warning:), in file and line order.\n"
    "\n"
    "  --disable=RULE[,RULE]...  do not report these rules\n"
    "  --enable=RULE[,RULE]...   report these rules too (leaf-without-verdict is\n"
    "                            off by default)\n"
    "  --warnings-as-errors      a warning makes the status 1 as well\n"
    "  -q, --quiet               no summary line on standard error\n"
    "  -h, --help                show this help and exit\n"
    "  --version                 show the version and exit\n"
    "  --                        end of the options\n"
    "\n"
    "SUITE '-' reads standard input, named <stdin> in the findings.\n"
    "Status: 0 no error, 1 errors found, 2 usage error or a suite not read.\n"
    "The rules are listed in kestrafon-check(1).\n";

struct CommandLine {
  kestrafon::RuleSet rules = kestrafon::default_rules();
  bool warnings_as_errors = false;
  bool quiet = false;
  std::vector<const PathChar*> suites;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return kExitTrouble;
}

// The argument as the console shows it, for messages.
std::string shown_arg(const PathChar* arg) {
  const ConsoleName name(arg);
  return kestrafon::shown_bytes(name.text);
}

// The argument's bytes when it is plain ASCII (every option is), else a
// text no option matches.
std::string ascii_arg(const PathChar* arg) {
  std::string text;
  for (; *arg != 0; ++arg) {
    if (*arg < 0x20 || *arg > 0x7E) return std::string("\x01", 1);
    text += static_cast<char>(*arg);
  }
  return text;
}

// Sets the rules of a comma-separated list on or off.
int set_rules(CommandLine& line, std::string_view list, bool on, const char* option) {
  if (list.empty()) return usage_error(std::string("option '--") + option + "' needs a RULE");
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = list.find(',', start);
    std::string_view id =
        list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    kestrafon::Rule rule;
    if (!kestrafon::find_rule(id, rule)) {
      return usage_error("unknown rule '" + kestrafon::shown_bytes(id) + "'");
    }
    line.rules[static_cast<std::size_t>(rule)] = on;
    if (comma == std::string_view::npos) return -1;
    start = comma + 1;
  }
}

enum class LongOption { none, help, version, disable, enable, warnings_as_errors, quiet };

// The long option that `name` names or abbreviates without ambiguity, as
// getopt_long takes them.
LongOption long_option(std::string_view name) {
  struct Entry {
    const char* name;
    LongOption option;
  };
  static const Entry kOptions[] = {
      {"help", LongOption::help},
      {"version", LongOption::version},
      {"disable", LongOption::disable},
      {"enable", LongOption::enable},
      {"warnings-as-errors", LongOption::warnings_as_errors},
      {"quiet", LongOption::quiet},
  };
  LongOption found = LongOption::none;
  int matches = 0;
  for (const Entry& entry : kOptions) {
    std::string_view full = entry.name;
    if (full == name) return entry.option;
    if (!name.empty() && full.substr(0, name.size()) == name) {
      found = entry.option;
      ++matches;
    }
  }
  return matches == 1 ? found : LongOption::none;
}

int print_and_exit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? kExitClean : kExitTrouble;
}

// One "--NAME[=VALUE]" argument; `i` moves past a value taken from the next
// argument. Returns -1 to go on, else the exit status.
int long_argument(int argc, PathChar** argv, int& i, CommandLine& line) {
  std::string arg = ascii_arg(argv[i]).substr(2);
  std::size_t equals = arg.find('=');
  std::string name = arg.substr(0, equals);
  LongOption option = long_option(name);
  bool has_value = equals != std::string::npos;
  std::string value = has_value ? arg.substr(equals + 1) : std::string();
  switch (option) {
    case LongOption::none:
      return usage_error("unknown option '" + shown_arg(argv[i]) + "'");
    case LongOption::disable:
    case LongOption::enable: {
      const char* full = option == LongOption::disable ? "disable" : "enable";
      if (!has_value) {
        if (i + 1 == argc) return usage_error(std::string("option '--") + full + "' needs a RULE");
        value = ascii_arg(argv[++i]);
      }
      return set_rules(line, value, option == LongOption::enable, full);
    }
    default:
      break;
  }
  if (has_value) return usage_error("option '--" + name + "' takes no value");
  switch (option) {
    case LongOption::help:
      return print_and_exit(kHelp);
    case LongOption::version:
      return print_and_exit(std::string(kProgram) + " " + KESTRAFON_VERSION + "\n");
    case LongOption::warnings_as_errors:
      line.warnings_as_errors = true;
      return -1;
    default:
      line.quiet = true;
      return -1;
  }
}

// "-h", "-q" and both together.
int short_arguments(const PathChar* arg, CommandLine& line) {
  for (const PathChar* p = arg + 1; *p != 0; ++p) {
    if (*p == 'h') return print_and_exit(kHelp);
    if (*p != 'q') return usage_error("unknown option '" + shown_arg(arg) + "'");
    line.quiet = true;
  }
  return -1;
}

bool is_dash(const PathChar* arg) {
  return arg[0] == '-' && arg[1] == 0;
}

// Options and operands in any order, as the GNU tools take them. Returns -1
// to go on, else the exit status.
int parse_command_line(int argc, PathChar** argv, CommandLine& line) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const PathChar* arg = argv[i];
    int status = -1;
    if (options_ended || arg[0] != '-' || is_dash(arg)) {
      if (arg[0] == 0) return usage_error("an empty SUITE name");
      line.suites.push_back(arg);
    } else if (arg[1] == '-' && arg[2] == 0) {
      options_ended = true;
    } else if (arg[1] == '-') {
      status = long_argument(argc, argv, i, line);
    } else {
      status = short_arguments(arg, line);
    }
    if (status >= 0) return status;
  }
  if (line.suites.empty()) return usage_error("no SUITE given");
  return -1;
}

struct Totals {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t suites = 0;
  bool unread = false;
};

// The file name as findings show it: its bytes, but control bytes and DEL
// as \xNN, so that a name cannot break a line either.
std::string finding_name(const PathChar* arg) {
  if (is_dash(arg)) return "<stdin>";
  const ConsoleName name(arg);
  std::string shown;
  for (const char* p = name.text; *p != 0; ++p) {
    auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F) {
      shown += kestrafon::shown_bytes(std::string_view(p, 1));
    } else {
      shown += *p;
    }
  }
  return shown;
}

void report_unread(const PathChar* arg, int error, Totals& totals) {
  std::string name = is_dash(arg) ? std::string("<stdin>") : shown_arg(arg);
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name.c_str(), std::strerror(error));
  totals.unread = true;
}

// Writes the findings of one suite in blocks of about 64 KiB, so that the
// text of all of them is never held at once, and counts them.
void write_findings(const std::string& file, const std::vector<kestrafon::Finding>& found,
                    Totals& totals) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string out;
  out.reserve(kBlock + 1024);
  for (const kestrafon::Finding& finding : found) {
    kestrafon::append_finding(out, file, finding);
    if (out.size() >= kBlock) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    if (kestrafon::rule_info(finding.rule).error) {
      ++totals.errors;
    } else {
      ++totals.warnings;
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Checks one suite and writes its findings.
void check_one(const PathChar* arg, const CommandLine& line, Totals& totals) {
  int fd = 0;
  if (is_dash(arg)) {
    if (!kestrafon::descriptor_open(0)) return report_unread(arg, EBADF, totals);
    kestrafon::set_binary_mode(0);
  } else {
    fd = kestrafon::open_input(arg);
    if (fd < 0) return report_unread(arg, errno, totals);
  }
  kestrafon::LineReader input = kestrafon::reader_from_fd(fd);
  if (input.block == nullptr) throw std::bad_alloc();
  std::vector<kestrafon::Finding> found;
  bool read = kestrafon::check_suite(input, line.rules, found);
  int error = input.error;
  if (fd != 0) kestrafon::close_file(fd);
  if (!read) return report_unread(arg, error != 0 ? error : EIO, totals);
  ++totals.suites;
  write_findings(finding_name(arg), found, totals);
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int run(int argc, PathChar** argv) {
  kestrafon::prepare_process();
  // The findings' bytes as they are, LF line ends on every platform.
  kestrafon::set_binary_mode(1);
  CommandLine line;
  int status = parse_command_line(argc, argv, line);
  if (status >= 0) return status;
  Totals totals;
  try {
    for (const PathChar* suite : line.suites) check_one(suite, line, totals);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, std::strerror(ENOMEM));
    return kExitTrouble;
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(errno));
    return kExitTrouble;
  }
  if (!line.quiet && totals.errors + totals.warnings > 0) {
    std::fprintf(stderr, "%s: %s, %s in %s\n", kProgram,
                 counted(totals.errors, "error", "errors").c_str(),
                 counted(totals.warnings, "warning", "warnings").c_str(),
                 counted(totals.suites, "suite", "suites").c_str());
  }
  if (totals.unread) return kExitTrouble;
  if (totals.errors > 0 || (line.warnings_as_errors && totals.warnings > 0)) return kExitFindings;
  return kExitClean;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return run(argc, argv);
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
