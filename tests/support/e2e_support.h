// Running a built program of the project (kestrafon, kestrafon-html, or a
// helper) in a scratch directory with chosen standard streams, and reading
// back exactly what it wrote. Arguments and paths are UTF-8; on Windows the
// program is started with CreateProcessW and a wide command line.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_paths.h"
#include "test_files.h"

namespace kestrafon_test {

enum class StdinKind {
  null_device,  // the null device
  pipe,         // a pipe that carries `stdin_bytes` and is then closed
  file,         // a regular file that holds `stdin_bytes`
  closed,       // no descriptor 0 at all (Linux only)
};

enum class StdoutKind {
  captured,     // a pipe that the test reads into `out`
  closed,       // no descriptor 1 at all (Linux only)
  broken_pipe,  // a pipe whose read end is closed before the run (Linux only)
};

// What both programs' tests need of a run; the parts marked Linux or Windows
// make the run fail with an exception on the other platform.
struct RunOptions {
  std::string cwd;                  // where the program runs; empty: this process's
  std::vector<std::string> prefix;  // a wrapper command such as strace, run in front
  std::vector<std::pair<std::string, std::string>> env;  // set for the run only
  StdinKind stdin_kind = StdinKind::null_device;
  std::string stdin_bytes;
  StdoutKind stdout_kind = StdoutKind::captured;
  std::string stdout_path;             // Linux: standard output opened on this file instead
  long long file_size_limit = -1;      // Linux: RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  bool leave_sigxfsz = false;          // Linux: keep SIGXFSZ at its default under the limit
  std::vector<int> closed_fds;         // Linux: descriptors closed just before the start
  std::vector<int> ignored_signals;    // Linux: ignored at start; every other is default
  long long address_space_limit = -1;  // Linux: RLIMIT_AS in bytes, when not -1
  int umask = -1;                      // Linux: the file-mode creation mask, when not -1
  int uid = -1;                        // Linux: run as this user (and its group), when not -1
  bool new_console = false;            // Windows: a console of its own, standard output piped
  bool new_process_group = false;      // Windows: a process group of its own (Ctrl-C disabled)
};

struct RunResult {
  int status = -1;     // exit status, or 128 + signal number when killed
  std::string out;     // every byte written to standard output
  std::string err;     // every byte written to standard error
  long peak_kib = -1;  // Linux: the peak resident memory of the run
};

// A started run, for a test that acts while it runs: `out_fd` is the read
// end of its standard output (the test may close it), `pid` its process id.
struct Running {
  int pid = -1;
  int out_fd = -1;
  std::shared_ptr<ScratchDir> streams;  // holds the files of standard input and error
};

// Starts the program at `binary` with `args`, not counting the program
// name. Standard error always goes to a file of its own.
Running start_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options);
// Reads what is left of standard output (unless `out_fd` is -1), waits, and
// reads standard error.
RunResult finish_program(Running& running);

inline RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                             const RunOptions& options) {
  Running running = start_program(binary, args, options);
  return finish_program(running);
}

// The built kestrafon binary.
inline Running start_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  return start_program(KESTRAFON_BINARY, args, options);
}
inline RunResult run_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  return run_program(KESTRAFON_BINARY, args, options);
}

// Options for a run in `dir`.
inline RunOptions in_dir(const ScratchDir& dir) {
  RunOptions options;
  options.cwd = dir.path;
  return options;
}

// True once `ready()` is, polled for up to ten seconds.
template <typename Ready>
bool wait_until(Ready ready) {
  for (int i = 0; i < 10000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Console text as the tool prints it on this platform: it writes "\n" to a
// text-mode standard output, which Windows turns into its own CR LF.
std::string console_text(const std::string& text);

// kestrafon's line on standard error for a failure of `name` with the errno
// value `error`: the C library's text for it, or "not enough memory", in the
// platform's line end.
std::string failure_line(const std::string& name, int error);

// The console text of a successful run: parsing line, banner, one line per
// test name, closing lines.
std::string console_of_success(const std::string& input_name,
                               const std::vector<std::string>& test_names);

}  // namespace kestrafon_test
