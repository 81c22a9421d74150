// Running the built kestrafon binary in a scratch directory and reading back
// exactly what it wrote. Arguments and paths are UTF-8; on Windows the binary
// is started with CreateProcessW and a wide command line.
#pragma once

#include <string>
#include <vector>

#include "test_files.h"

namespace kestrafon_test {

struct RunOptions {
  std::string cwd;                     // where the binary runs; empty: this process's
  std::vector<std::string> prefix;     // a wrapper command such as strace, run in front
  long long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  bool leave_sigxfsz = false;          // keep SIGXFSZ at its default under the limit
  std::vector<int> closed_fds;         // descriptors closed just before the binary starts
  std::vector<int> ignored_signals;    // ignored at start; every other signal is default, unblocked
  long long address_space_limit = -1;  // RLIMIT_AS in bytes, when not -1
  std::string stdout_path;             // standard output opened on this file instead of the pipe
  int umask = -1;                      // the file-mode creation mask, when not -1
  int uid = -1;                        // run as this user (and its group), when not -1
  std::string binary;                  // the program to run; empty: the built kestrafon
  bool new_console = false;            // Windows: a console of its own, standard output still piped
  bool new_process_group = false;      // Windows: a process group of its own (Ctrl-C disabled)
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;  // every byte written to standard output
};

// Runs the kestrafon binary with `args` (not counting the program name),
// standard input from the null device, standard output captured.
RunResult run_kestrafon(const std::vector<std::string>& args, const RunOptions& options);

// The same in two halves, for a test that acts while the binary runs:
// `out_fd` is the read end of its standard output (the test may close it);
// `pid` is the process id.
struct Running {
  int pid = -1;
  int out_fd = -1;
};
Running start_kestrafon(const std::vector<std::string>& args, const RunOptions& options);
// Reads what is left of standard output (unless `out_fd` is -1) and waits.
RunResult finish_kestrafon(Running& running);

// Console text as the tool prints it on this platform: it writes "\n" to a
// text-mode standard output, which Windows turns into its own CR LF.
std::string console_text(const std::string& text);

// The console text of a successful run: parsing line, banner, one line per
// test name, closing lines.
std::string console_of_success(const std::string& input_name,
                               const std::vector<std::string>& test_names);

}  // namespace kestrafon_test
