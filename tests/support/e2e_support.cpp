/*
 * Starts a program with fork and exec on POSIX, collects what it wrote, and builds the console
 * text a test can compare with it. start_program makes the pipes and scratch files, forks and
 * feeds standard input; the Running it returns carries the pid, the output descriptor and the
 * scratch directory to finish_program. That drains the output before it waits for the child, then
 * reads standard error from its file. The text builders at the end are compiled on both platforms
 * and get their line ends from console_text.
 */
#include "e2e_support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "line_ends.h"

namespace kestrafon_test {

// Processes: POSIX here, Windows in e2e_support_windows.cpp.
#ifndef _WIN32
namespace {

// Sets the soft and the hard limit alike, so an unprivileged program cannot raise its own limit
// again.
void set_limit(int resource, long long bytes) {
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
  setrlimit(resource, &limit);
}

// The child's side, between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(const std::vector<char*>& argv, const RunOptions& options,
                             const std::string& in_path, const std::string& err_path,
                             const int in_pipe[2], const int out_pipe[2]) {
  const int in = options.stdin_kind == StdinKind::pipe   ? in_pipe[0]
                 : options.stdin_kind == StdinKind::file ? open(in_path.c_str(), O_RDONLY)
                                                         : open("/dev/null", O_RDONLY);
  const int out =
      options.stdout_path.empty() ? out_pipe[1] : open(options.stdout_path.c_str(), O_WRONLY);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Status 126 means the set-up failed before exec, 127 that exec itself failed.
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // The child must drop its copy of in_pipe[1], or it would hold its own standard input open and
  // never see the end. A descriptor listed twice, as in and in_pipe[0] can be, just fails its
  // second close; the -1 of an unused pipe is skipped.
  for (int fd : {in, out, err, in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) {
    if (fd > 2) close(fd);
  }
  if (options.stdin_kind == StdinKind::closed) close(0);
  if (options.stdout_kind == StdoutKind::closed) close(1);
  // Whatever the test runner ignores or blocks (a job started in the
  // background ignores SIGINT and SIGQUIT), the program starts from the
  // defaults; a signal that dumps core leaves no core file behind.
  for (int sig = 1; sig < NSIG; ++sig) {
    // The dispositions of SIGKILL and SIGSTOP cannot be changed.
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  // The signal mask survives exec, so it has to be emptied here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  set_limit(RLIMIT_CORE, 0);
  // Comes after the opens above, so a relative stdout_path is resolved in the test's directory,
  // but a relative program path in cwd.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  if (options.file_size_limit >= 0) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // program. This must follow the loop that resets all signals.
    signal(SIGXFSZ, options.leave_sigxfsz ? SIG_DFL : SIG_IGN);
    set_limit(RLIMIT_FSIZE, options.file_size_limit);
  }
  if (options.address_space_limit >= 0) set_limit(RLIMIT_AS, options.address_space_limit);
  if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
  // The group goes first: once setuid has given up root, setgid would be refused.
  if (options.uid >= 0 && (setgid(static_cast<gid_t>(options.uid)) != 0 ||
                           setuid(static_cast<uid_t>(options.uid)) != 0)) {
    _exit(126);
  }
  for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
  for (int fd : options.closed_fds) close(fd);
  execvp(argv[0], argv.data());
  _exit(127);
}

// All of `bytes` into the pipe, then its end; a program that stops reading
// early must not end this process.
void feed_and_close(int fd, const std::string& bytes) {
  // With SIGPIPE ignored, a write to a pipe without a reader returns -1 with EPIPE, which ends the
  // loop below.
  void (*old_handler)(int) = signal(SIGPIPE, SIG_IGN);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  close(fd);
  signal(SIGPIPE, old_handler);
}

}  // namespace

Running start_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options) {
  if (options.new_console || options.new_process_group) {
    throw std::runtime_error("consoles and process groups of their own need Windows");
  }
  std::vector<std::string> command = options.prefix;
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of command, which must not change or go away before the exec.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  Running running;
  running.streams = std::make_shared<ScratchDir>();
  const std::string in_path = running.streams->file("stdin");
  const std::string err_path = running.streams->file("stderr");
  if (options.stdin_kind == StdinKind::file) write_file(in_path, options.stdin_bytes);
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (options.stdin_kind == StdinKind::pipe && pipe(in_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  // Closed before the fork, so that neither process holds a read end and the program's first write
  // already fails.
  if (options.stdout_kind == StdoutKind::broken_pipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(argv, options, in_path, err_path, in_pipe, out_pipe);
  // While this process kept a write end, finish_program's read would never reach the end of the
  // output.
  close(out_pipe[1]);
  running.pid = pid;
  running.out_fd = out_pipe[0];
  if (options.stdout_kind != StdoutKind::captured && running.out_fd >= 0) {
    close(running.out_fd);
    running.out_fd = -1;
  }
  if (options.stdin_kind == StdinKind::pipe) {
    close(in_pipe[0]);
    // The programs read all of standard input before they write anything.
    feed_and_close(in_pipe[1], options.stdin_bytes);
  }
  return running;
}

RunResult finish_program(Running& running) {
  RunResult result;
  char buffer[65536];
  // Reads to the end before waiting: a program blocked on a full pipe would never exit. An out_fd
  // of -1 skips the loop and leaves the output empty.
  while (running.out_fd >= 0) {
    ssize_t n = read(running.out_fd, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (running.out_fd >= 0) close(running.out_fd);
  running.out_fd = -1;
  int wait_status = 0;
  struct rusage usage = {};
  // wait4 rather than waitpid, because it also returns the resource usage of this one child.
  while (wait4(running.pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  // A program killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
  result.peak_kib = usage.ru_maxrss;
  if (running.streams && file_exists(running.streams->file("stderr"))) {
    result.err = read_file(running.streams->file("stderr"));
  }
  running.streams.reset();
  return result;
}
#endif  // !_WIN32

std::string console_text(const std::string& text) {
#ifdef _WIN32
  return with_crlf(text);
#else
  return text;
#endif
}

std::string failure_line(const std::string& name, int error) {
  // ENOMEM has a fixed text here; other values take the C library's wording.
  const std::string reason = error == ENOMEM ? "not enough memory" : std::strerror(error);
  return console_text("kestrafon: " + name + ": " + reason + "\n");
}

// Two test names give seven lines: parsing, two of banner, one for each name, two closing. The
// parsing line has a blank at both ends.
std::string console_of_success(const std::string& input_name,
                               const std::vector<std::string>& test_names) {
  std::string out = " Parsing: " + input_name + " \n";
  out += "Welcome to Orvandel's TTCN Kestrafon\n";
  out += "comments always appreciated: " KESTRAFON_CONTACT "\n";
  for (const std::string& name : test_names) out += "TestCase/Step: " + name + "\n";
  out += "Dynamic behavior saved in ASCII format in file kestrafon.lst\n";
  out += "Use any editor of your choice to view this file\n";
  return console_text(out);
}

}  // namespace kestrafon_test
