// Running the built kestrafon-html in a scratch directory with chosen
// standard streams, and reading back its exit status, standard output and
// standard error exactly.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrafon_test {

enum class StdinKind {
  null_device,  // the null device
  pipe,         // a pipe that carries `stdin_bytes` and is then closed
  file,         // a regular file that holds `stdin_bytes`
  closed,       // no descriptor 0 at all (Linux only)
};

enum class StdoutKind {
  captured,     // a file, read back into `out`
  closed,       // no descriptor 1 at all (Linux only)
  broken_pipe,  // a pipe whose read end is closed before the run (Linux only)
};

struct PageRunOptions {
  std::string cwd;  // where the program runs; empty: this process's directory
  StdinKind stdin_kind = StdinKind::null_device;
  std::string stdin_bytes;
  StdoutKind stdout_kind = StdoutKind::captured;
  std::vector<std::pair<std::string, std::string>> env;  // set for the run only
};

struct PageRun {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
};

// Runs kestrafon-html (KESTRAFON_HTML_BINARY) with `args`, UTF-8 like every
// path of the tests (on Windows a wide command line, CreateProcessW).
PageRun run_page_tool(const std::vector<std::string>& args, const PageRunOptions& options = {});

}  // namespace kestrafon_test
