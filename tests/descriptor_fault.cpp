// Fails one system call of a program on one of its own descriptors:
//
//   kestrafon_descriptor_fault SYSCALL NTH ERRNO PATH_PART -- PROGRAM [ARG]...
//
// runs PROGRAM under ptrace and makes the NTH call of SYSCALL (write or
// close) whose descriptor's path (/proc/PID/fd/N) holds PATH_PART fail with
// ERRNO (ENOSPC, EIO or EDQUOT), without running it. Every other call runs as
// usual. The fault is pinned on the descriptor, not on a count of all calls,
// because a sanitizer runtime makes calls of its own (closes among them) in
// a number that changes from run to run. Ends with PROGRAM's exit status, or
// by the signal that ended it. x86-64 Linux only.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Fault {
  long syscall = -1;
  long nth = 0;
  int error = 0;
  const char* path_part = nullptr;
};

long syscall_named(const char* name) {
  if (std::strcmp(name, "write") == 0) return SYS_write;
  if (std::strcmp(name, "close") == 0) return SYS_close;
  return -1;
}

int errno_named(const char* name) {
  if (std::strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (std::strcmp(name, "EIO") == 0) return EIO;
  if (std::strcmp(name, "EDQUOT") == 0) return EDQUOT;
  return 0;
}

bool descriptor_path_holds(pid_t tid, unsigned long long fd, const char* part) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(tid), fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return std::strstr(path, part) != nullptr;
}

[[noreturn]] void run_traced(char** argv) {
  // LeakSanitizer refuses to run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  raise(SIGSTOP);
  execvp(argv[0], argv);
  std::perror(argv[0]);
  _exit(127);
}

// One syscall stop of thread `tid`: on the way in, the chosen call is
// turned into an invalid one; on the way out, it returns the error.
void on_syscall_stop(pid_t tid, const Fault& fault, long& seen, std::map<pid_t, int>& phase) {
  int& state = phase[tid];  // 0 outside a call, 1 inside, 2 inside the failed one
  user_regs_struct regs{};
  ptrace(PTRACE_GETREGS, tid, nullptr, &regs);
  if (state == 0) {
    state = 1;
    if (static_cast<long>(regs.orig_rax) == fault.syscall &&
        descriptor_path_holds(tid, regs.rdi, fault.path_part) && ++seen == fault.nth) {
      regs.orig_rax = static_cast<unsigned long long>(-1);
      ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
      state = 2;
    }
    return;
  }
  if (state == 2) {
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(fault.error));
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
  }
  state = 0;
}

int trace(pid_t child, const Fault& fault) {
  int status = 0;
  waitpid(child, &status, __WALL);
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  long seen = 0;
  std::map<pid_t, int> phase;
  for (;;) {
    const pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) return 1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      phase.erase(tid);
      if (tid != child) continue;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
      return 128 + WTERMSIG(status);
    }
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    if (sig == (SIGTRAP | 0x80)) {
      on_syscall_stop(tid, fault, seen, phase);
    } else if (sig == SIGTRAP && (status >> 16) != 0) {
      // A clone or exec event: a new thread is traced from its first stop on.
    } else if (sig == SIGSTOP && phase.find(tid) == phase.end()) {
      phase[tid] = 0;  // a new thread's first stop
    } else {
      deliver = sig;
    }
    ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr, "usage: %s SYSCALL NTH ERRNO PATH_PART -- PROGRAM [ARG]...\n", argv[0]);
    return 2;
  }
  Fault fault;
  fault.syscall = syscall_named(argv[1]);
  fault.nth = std::strtol(argv[2], nullptr, 10);
  fault.error = errno_named(argv[3]);
  fault.path_part = argv[4];
  if (fault.syscall < 0 || fault.nth < 1 || fault.error == 0) {
    std::fprintf(stderr, "%s: unknown system call, count or error\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) run_traced(argv + 6);
  return trace(child, fault);
}
