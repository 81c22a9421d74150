/*
 * Runs a program in a child process with the limits, signals and identity a test asks for,
 * collects its standard output and exit status, and builds the console text expected of a
 * successful run. Starting hands back a process id and the read end of a pipe; finishing must
 * follow, since it drains and closes that pipe and reaps the child. Between fork and exec the
 * order of the setup steps matters, and a step that fails there shows up as an exit status, not as
 * an exception.
 */
#include "e2e_support.h"

#include <cerrno>
#include <csignal>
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
Running start_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  if (options.new_console || options.new_process_group) {
    throw std::runtime_error("consoles and process groups of their own need Windows");
  }
  // The prefix words come first, so a wrapper program given there is what gets executed, with the
  // binary as one of its arguments.
  std::vector<std::string> command = options.prefix;
  command.push_back(options.binary.empty() ? std::string(KESTRAFON_BINARY) : options.binary);
  command.insert(command.end(), args.begin(), args.end());
  // These pointers lead into the strings of `command`, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    // Opened before the chdir below, so a relative path counts from the test's own directory.
    // Without O_CREAT the target must exist already.
    if (!options.stdout_path.empty()) {
      int out_fd = open(options.stdout_path.c_str(), O_WRONLY);
      if (out_fd < 0) _exit(126);
      dup2(out_fd, 1);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Whatever the test runner ignores or blocks (a job started in the
    // background ignores SIGINT and SIGQUIT), the binary starts from the
    // defaults; a signal that dumps core leaves no core file behind.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      // An ignored SIGXFSZ stays ignored across exec, so a write past the limit fails with EFBIG;
      // with the default action the signal ends the run.
      signal(SIGXFSZ, options.leave_sigxfsz ? SIG_DFL : SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.address_space_limit);
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    // The group changes first: once the user id is given up, the process may lack the right to
    // change it.
    if (options.uid >= 0 && (setgid(static_cast<gid_t>(options.uid)) != 0 ||
                             setuid(static_cast<uid_t>(options.uid)) != 0)) {
      _exit(126);
    }
    // Has to come after the loop that resets the signals, which would undo it.
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    for (int fd : options.closed_fds) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this write end, reading the pipe would not reach its end.
  close(pipe_fds[1]);
  Running running;
  running.pid = pid;
  running.out_fd = pipe_fds[0];
  return running;
}

// Reads to the end before waiting, because a child blocked on a full pipe would not exit. Death by
// a signal becomes 128 plus its number, so SIGINT (2) gives 130.
RunResult finish_kestrafon(Running& running) {
  RunResult result;
  char buffer[65536];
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
  while (waitpid(running.pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
  return result;
}
#endif  // !_WIN32

RunResult run_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  Running running = start_kestrafon(args, options);
  return finish_kestrafon(running);
}

std::string console_text(const std::string& text) {
#ifdef _WIN32
  return with_crlf(text);
#else
  return text;
#endif
}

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
