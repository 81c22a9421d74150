// kestrafon-tags [-e] [-o FILE] SUITE...: a tags file of the test cases,
// test steps, defaults, local trees and labels of TTCN-MP suites, for Vim
// (`tags`, the default) or Emacs (`TAGS`, with -e). Quiet on success but
// for warnings; messages on standard error; status 0 on success, 1 when a
// suite or the tags file failed, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "line_reader.h"
#include "platform.h"
#include "program_args.h"
#include "sink.h"
#include "tags_collector.h"
#include "tags_files.h"
#include "tags_format.h"
#include "tags_names.h"

#ifndef KESTRAFON_VERSION
#define KESTRAFON_VERSION "unknown"
#endif

namespace {

using kestrafon::ConsoleName;
using kestrafon::PathChar;

constexpr const char* kProgram = "kestrafon-tags";
#ifdef _WIN32
constexpr const wchar_t* kVimTags = L"tags";
constexpr const wchar_t* kEmacsTags = L"TAGS";
#else
constexpr const char* kVimTags = "tags";
constexpr const char* kEmacsTags = "TAGS";
#endif
constexpr const char* kStandardOutput = "standard output";

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

const char kHelp[] =
    "Usage: kestrafon-tags [-e] [-o FILE] SUITE...\n"
    "Writes a tags file of the test cases, test steps, defaults, local trees and\n"
    "labels of TTCN-MP suites, so that an editor jumps from a name to its\n"
    "definition. The file is ./tags (Vim's format), or ./TAGS with -e.\n"
    "\n"
    "  -e, --etags        write Emacs's TAGS format\n"
    "  -o, --output=FILE  write the tags to FILE; '-' writes them to standard output\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "  --                 end of the options (for a SUITE that begins with '-')\n"
    "\n"
    "The tags file names each suite relative to its own directory.\n";

int fail(const char* name, const char* reason) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, reason);
  return kExitFailure;
}

int fail(const char* name, int error) {
  return fail(name, std::strerror(error));
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  return kExitUsage;
}

struct CommandLine {
  bool emacs = false;
  const PathChar* target = nullptr;  // null: ./tags or ./TAGS
  std::vector<const PathChar*> suites;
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

bool is_word(const PathChar* arg, std::string_view ascii) {
  const PathChar* rest = after_prefix(arg, ascii);
  return rest != nullptr && *rest == 0;
}

std::string shown(const PathChar* arg) {
  const ConsoleName name(arg);
  return name.text;
}

// The long options, which getopt_long also takes by any prefix that is
// only theirs ("--out" for "--output").
enum class LongOption { none, etags, output, help, version, ambiguous };

// The option `arg` ("--NAME" or "--NAME=VALUE") names; `value` the text
// after its "=", or null.
LongOption long_option(const PathChar* arg, const PathChar*& value) {
  static const struct {
    const char* name;
    LongOption option;
  } kOptions[] = {{"etags", LongOption::etags},
                  {"output", LongOption::output},
                  {"help", LongOption::help},
                  {"version", LongOption::version}};
  const PathChar* name = arg + 2;
  std::size_t length = 0;
  while (name[length] != 0 && name[length] != '=') ++length;
  value = name[length] == '=' ? name + length + 1 : nullptr;
  LongOption found = LongOption::none;
  for (const auto& option : kOptions) {
    std::string_view full(option.name);
    if (length == 0 || length > full.size()) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < length && prefix; ++i) {
      prefix = name[i] == static_cast<PathChar>(full[i]);
    }
    if (!prefix) continue;
    if (length == full.size()) return option.option;
    found = found == LongOption::none ? option.option : LongOption::ambiguous;
  }
  return found;
}

// Sets the target from an option's value; an empty name is a usage error.
int take_target(const PathChar* value, CommandLine& line) {
  if (value == nullptr || *value == 0) return usage_error("the tags file's name is empty");
  line.target = value;
  return -1;
}

int show_help() {
  std::fputs(kHelp, stdout);
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

int show_version() {
  std::printf("%s %s\n", kProgram, KESTRAFON_VERSION);
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

// "--NAME", "--NAME=VALUE" or "--NAME VALUE" at argv[i]; -1 to go on.
int parse_long_option(int argc, PathChar** argv, int& i, CommandLine& line) {
  const PathChar* value = nullptr;
  LongOption option = long_option(argv[i], value);
  if (option == LongOption::none || option == LongOption::ambiguous) {
    return usage_error(std::string(option == LongOption::none ? "unknown" : "ambiguous") +
                       " option '" + shown(argv[i]) + "'");
  }
  if (option != LongOption::output && value != nullptr) {
    return usage_error("option '" + shown(argv[i]) + "' takes no value");
  }
  switch (option) {
    case LongOption::etags:
      line.emacs = true;
      return -1;
    case LongOption::help:
      return show_help();
    case LongOption::version:
      return show_version();
    default:
      break;
  }
  if (value == nullptr) {
    if (i + 1 == argc) return usage_error("option '--output' needs a FILE");
    value = argv[++i];
  }
  return take_target(value, line);
}

// "-e", "-h", "-o FILE", "-oFILE" and such letters together ("-eo FILE").
int parse_short_options(int argc, PathChar** argv, int& i, CommandLine& line) {
  for (const PathChar* letter = argv[i] + 1; *letter != 0; ++letter) {
    if (*letter == 'e') {
      line.emacs = true;
    } else if (*letter == 'h') {
      return show_help();
    } else if (*letter == 'o') {
      if (letter[1] != 0) return take_target(letter + 1, line);
      if (i + 1 == argc) return usage_error("option '-o' needs a FILE");
      return take_target(argv[++i], line);
    } else {
      const PathChar unknown[2] = {*letter, 0};
      return usage_error("unknown option '-" + shown(unknown) + "'");
    }
  }
  return -1;
}

// Options and operands in any order, as the GNU tools take them; "--" ends
// the options. Returns -1 to go on, else the exit status.
int parse_command_line(int argc, PathChar** argv, CommandLine& line) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const PathChar* arg = argv[i];
    int status = -1;
    if (options_ended || arg[0] != '-' || arg[1] == 0) {
      if (*arg == 0) return usage_error("a SUITE name is empty");
      if (is_word(arg, "-")) {
        return usage_error("SUITE '-': the tags file must name the suite's file");
      }
      line.suites.push_back(arg);
    } else if (is_word(arg, "--")) {
      options_ended = true;
    } else if (arg[1] == '-') {
      status = parse_long_option(argc, argv, i, line);
    } else {
      status = parse_short_options(argc, argv, i, line);
    }
    if (status >= 0) return status;
  }
  if (line.suites.empty()) return usage_error("no SUITE given");
  return -1;
}

// The target's path and its name as the console shows it, for the checks
// and the messages; kestrafon::Target is the target opened.
struct TargetPath {
  const PathChar* path = nullptr;  // null: standard output
  std::string name;                // as the console shows it
};

TargetPath target_path_of(const CommandLine& line) {
  TargetPath target;
  if (line.target != nullptr && is_word(line.target, "-")) {
    target.name = kStandardOutput;
    return target;
  }
  target.path = line.target != nullptr ? line.target : line.emacs ? kEmacsTags : kVimTags;
  target.name = shown(target.path);
  return target;
}

// Before any suite is read, the target is opened by the rules every program
// of the package writes by: standard output or a descriptor that the name
// stands for (/dev/stdout, /dev/fd/N) written directly, as is an existing
// device or FIFO; a name in /dev, /proc or /sys that is none of these
// refused; anything else replaced by a temporary once complete, so that a
// run that fails leaves the earlier file. Returns -1 to go on, else the
// exit status.
int open_tags_target(const TargetPath& target, kestrafon::Target& open) {
  const kestrafon::Suite none;  // each suite is checked against the target as it is read
  switch (kestrafon::open_target(open, target.path, none)) {
    case kestrafon::Opened::open:
      return -1;
    case kestrafon::Opened::refused: {
      const std::string reason = std::string("the tags file cannot be written into ") + open.system;
      fail(target.name.c_str(), reason.c_str());
      return kExitFailure;
    }
    case kestrafon::Opened::same_file:
    case kestrafon::Opened::failed:
      break;
  }
  return fail(target.name.c_str(), errno != 0 ? errno : EIO);
}

void warn_left_out(const char* suite_name, const kestrafon::LeftOutName& left_out) {
  std::string kind(kestrafon::kind_words(left_out.kind));
  std::fprintf(stderr, "%s: %s:%lld: warning: a %s whose name holds a control byte is left out\n",
               kProgram, suite_name, static_cast<long long>(left_out.line), kind.c_str());
}

// One pass over the suite; false after its message.
bool read_suite(const TargetPath& target, const kestrafon::Target& open, const PathChar* suite,
                kestrafon::TagsSuite& out) {
  const ConsoleName name(suite);
  if (kestrafon::target_is_file(open, suite)) {
    fail(name.text, "the tags file would replace the suite");
    return false;
  }
  out.file = kestrafon::suite_path_for_tags(suite, target.path);
  if (kestrafon::holds_control_byte(out.file)) {
    fail(name.text, "a tags file cannot hold a file name with a control byte");
    return false;
  }
  int fd = kestrafon::open_input(suite);
  if (fd < 0) {
    fail(name.text, errno);
    return false;
  }
  kestrafon::LineReader reader = kestrafon::reader_from_fd(fd);
  if (reader.block == nullptr) throw std::bad_alloc();
  kestrafon::TagCollector collector;
  kestrafon::ScanResult result = kestrafon::collect_tags(reader, collector);
  kestrafon::close_file(fd);
  if (result != kestrafon::ScanResult::done) {
    fail(name.text, reader.error != 0 ? reader.error : EIO);
    return false;
  }
  for (const kestrafon::LeftOutName& left_out : collector.left_out)
    warn_left_out(name.text, left_out);
  out.tags = std::move(collector.tags);
  return true;
}

// Writes all of `bytes` through a sink; false with its error.
bool write_bytes(int fd, const std::string& bytes, int& error) {
  kestrafon::Sink sink = kestrafon::sink_to_fd(fd, 64 * 1024);
  if (!kestrafon::sink_ready(sink)) throw std::bad_alloc();
  kestrafon::put_bytes(sink, bytes);
  bool written = kestrafon::flush_sink(sink);
  error = sink.error != 0 ? sink.error : EIO;
  return written;
}

// Writes the bytes into the open target and finishes it: a temporary is
// moved over the file it replaces.
int write_target(const TargetPath& target, kestrafon::Target& open, const std::string& bytes) {
  const char* name = target.name.c_str();
  if (open.fd == 1) kestrafon::set_binary_mode(1);
  int error = 0;
  if (!write_bytes(open.fd, bytes, error)) return fail(name, error);
  if (!kestrafon::finish_target(open)) return fail(name, errno != 0 ? errno : EIO);
  return kExitSuccess;
}

// Every suite is read, and each failure named, before anything is written:
// after a failure the earlier tags file stays as it was.
int make_tags(const CommandLine& line) {
  TargetPath target = target_path_of(line);
  kestrafon::Target open;
  int status = open_tags_target(target, open);
  if (status >= 0) return status;
  std::vector<kestrafon::TagsSuite> suites;
  bool failed = false;
  for (const PathChar* suite : line.suites) {
    suites.emplace_back();
    if (!read_suite(target, open, suite, suites.back())) {
      failed = true;
      suites.pop_back();
    }
  }
  if (failed) return kExitFailure;
  std::string bytes = line.emacs ? kestrafon::etags_file(suites) : kestrafon::tags_file(suites);
  suites.clear();
  return write_target(target, open, bytes);
}

// argv as the system gives it: every name opens as it is.
int run(int argc, PathChar** argv) {
  kestrafon::prepare_process();
  CommandLine line;
  int status = parse_command_line(argc, argv, line);
  if (status >= 0) return status;
  try {
    return make_tags(line);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", kProgram, std::strerror(ENOMEM));
    return kExitFailure;
  } catch (const std::exception& error) {
    // A path that std::filesystem cannot take apart.
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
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
