// kestrafon_batch_run LIST COMMAND [ARG...]: runs COMMAND ARG... SUITE once
// for every line SUITE of the file LIST, one after the other, each with its
// standard output and error sent to /dev/null, and prints the runs' sums:
// "RUNS WALL USER SYS MINFLT MAJFLT" (seconds of the steady clock over the
// whole batch; the children's user and system time and page faults, from
// wait4). Exits with 1 when a run did not exit with 0 or 1 (a suite's
// findings make kestrafon-check exit with 1), else 0.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Totals {
  long runs = 0;
  double user = 0;
  double sys = 0;
  long minflt = 0;
  long majflt = 0;
  bool failed = false;
};

double secs(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// One run of `args` (null-terminated), added to `totals`.
bool run_once(std::vector<char*>& args, Totals& totals) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return false;
  }
  ++totals.runs;
  totals.user += secs(usage.ru_utime);
  totals.sys += secs(usage.ru_stime);
  totals.minflt += usage.ru_minflt;
  totals.majflt += usage.ru_majflt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) totals.failed = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrafon_batch_run LIST COMMAND [ARG...]\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<std::string> suites;
  for (std::string line; std::getline(list, line);) suites.push_back(line);
  Totals totals;
  auto start = std::chrono::steady_clock::now();
  for (std::string& suite : suites) {
    std::vector<char*> args(argv + 2, argv + argc);
    args.push_back(&suite[0]);
    args.push_back(nullptr);
    if (!run_once(args, totals)) {
      std::perror("kestrafon_batch_run");
      return 2;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld %.6f %.6f %.6f %ld %ld\n", totals.runs, seconds, totals.user, totals.sys,
              totals.minflt, totals.majflt);
  return totals.failed ? 1 : 0;
}
