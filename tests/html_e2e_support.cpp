/*
 * Runs one child process to its end and hands back its status and output, with a separate body of
 * run_page_tool for Windows and for POSIX systems. Both go through the same order: prepare the
 * streams in a scratch directory, start the child, feed its standard input if that is a pipe,
 * wait, then read the result files. Captured output goes to files rather than pipes, so the child
 * cannot block on a full output pipe while this process is still writing its input.
 */
#include "html_e2e_support.h"

#include <cstdlib>
#include <stdexcept>

#include "e2e_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

namespace kestrafon_test {

#ifdef _WIN32
namespace {

// Arguments and paths are UTF-8, as everywhere in the tests; the program is
// started with a wide command line, as a Windows shell starts it.
std::wstring wide(const std::string& utf8) {
  return native_path(utf8).wstring();
}

// One word of a command line, quoted so that the C runtime's start-up code
// of the child splits it back into exactly this argument.
std::wstring quote_argument(const std::wstring& word) {
  // Backslashes alone need no quoting. An empty word does, since it would otherwise vanish from
  // the command line.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: each is doubled there, and one more escapes the
    // quote itself. For a\"b one backslash is pending, so 1 * 2 + 1 = 3 are written before the
    // quote.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled because the closing quote follows them; a single one would
  // escape that quote and run this word into the next.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Resolves against this process's directory, so a different working directory for the child does
// not change what the path means.
std::wstring absolute(const std::string& path) {
  return std::filesystem::absolute(native_path(path)).wstring();
}

HANDLE inheritable_file(const std::wstring& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     for_writing ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

}  // namespace

PageRun run_page_tool(const std::vector<std::string>& args, const PageRunOptions& options) {
  if (options.stdin_kind == StdinKind::closed || options.stdout_kind != StdoutKind::captured) {
    throw std::runtime_error("closed descriptors and broken pipes need Linux");
  }
  ScratchDir streams;
  std::wstring line = quote_argument(absolute(KESTRAFON_HTML_BINARY));
  for (const std::string& word : args) line += L" " + quote_argument(wide(word));

  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE in_writer = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (options.stdin_kind == StdinKind::pipe) {
    if (!CreatePipe(&in, &in_writer, &inherit, 0)) throw std::runtime_error("pipe failed");
    // The child must not inherit the write end: holding it open itself, it would never see the end
    // of its input.
    SetHandleInformation(in_writer, HANDLE_FLAG_INHERIT, 0);
  } else if (options.stdin_kind == StdinKind::file) {
    write_file(streams.file("stdin"), options.stdin_bytes);
    in = inheritable_file(wide(streams.file("stdin")), false);
  } else {
    in = inheritable_file(L"NUL", false);
  }
  HANDLE out = inheritable_file(wide(streams.file("stdout")), true);
  HANDLE err = inheritable_file(wide(streams.file("stderr")), true);

  // CreateProcessW gets no environment block below, so the child inherits this process's
  // variables. They are changed here just for the start and put back right after it; the value
  // \x01 marks one to be removed again.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const auto& [name, value] : options.env) {
    wchar_t old[32768];
    DWORD size = GetEnvironmentVariableW(wide(name).c_str(), old, 32768);
    saved.emplace_back(wide(name), size > 0 && size < 32768 ? std::wstring(old) : L"\x01");
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line in place, so it needs a writable, null-terminated
  // copy.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  const std::wstring cwd = options.cwd.empty() ? std::wstring() : absolute(options.cwd);
  BOOL started = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  for (const auto& [name, value] : saved) {
    SetEnvironmentVariableW(name.c_str(), value == L"\x01" ? nullptr : value.c_str());
  }
  // Closed before the input is written: with no read end left here, writing to a child that has
  // already exited fails instead of blocking.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + std::string(KESTRAFON_HTML_BINARY));
  if (in_writer != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(in_writer, options.stdin_bytes.data(), static_cast<DWORD>(options.stdin_bytes.size()),
              &written, nullptr);
    CloseHandle(in_writer);
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  PageRun run;
  if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
  CloseHandle(process.hProcess);
  run.out = read_file(streams.file("stdout"));
  run.err = read_file(streams.file("stderr"));
  return run;
}

#else

PageRun run_page_tool(const std::vector<std::string>& args, const PageRunOptions& options) {
  ScratchDir streams;
  if (options.stdin_kind == StdinKind::file) write_file(streams.file("stdin"), options.stdin_bytes);
  std::vector<std::string> command = {KESTRAFON_HTML_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of command, which must stay unchanged until the exec.
  for (std::string& word : command) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (options.stdin_kind == StdinKind::pipe && pipe(in_pipe) != 0) throw std::runtime_error("pipe");
  if (options.stdout_kind == StdoutKind::broken_pipe) {
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    // Closed before the fork, so that neither process holds a read end and the child's first write
    // already fails.
    close(out_pipe[0]);
  }
  std::string out_path = streams.file("stdout");
  std::string err_path = streams.file("stderr");
  std::string in_path = streams.file("stdin");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = options.stdin_kind == StdinKind::pipe   ? in_pipe[0]
             : options.stdin_kind == StdinKind::file ? open(in_path.c_str(), O_RDONLY)
                                                     : open("/dev/null", O_RDONLY);
    int out = options.stdout_kind == StdoutKind::broken_pipe
                  ? out_pipe[1]
                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The originals go once they are duplicated onto 0, 1 and 2. A write end of the input pipe
    // left open here would keep the child from seeing its end; unused entries are -1 and are
    // skipped.
    for (int fd : {in, out, err, in_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    // Closed only after the opens above, which would otherwise take the freed number.
    if (options.stdin_kind == StdinKind::closed) close(0);
    if (options.stdout_kind == StdoutKind::closed) close(1);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    // Ignored signals stay ignored across an exec, so the defaults are restored to keep the run
    // independent of this process's settings.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  if (options.stdin_kind == StdinKind::pipe) {
    close(in_pipe[0]);
    // A program that stops reading early must not end this process.
    void (*old_handler)(int) = signal(SIGPIPE, SIG_IGN);
    const char* p = options.stdin_bytes.data();
    std::size_t left = options.stdin_bytes.size();
    // The program reads all of standard input before it writes anything.
    while (left > 0) {
      // A write may take only part of the bytes, so the loop moves on by the count returned.
      ssize_t n = write(in_pipe[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // Gives the child its end of input; it has to come before the wait, or both processes could
    // wait for each other.
    close(in_pipe[1]);
    signal(SIGPIPE, old_handler);
  }
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
  }
  PageRun run;
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  // A child killed by signal 9 gives 128 + 9 = 137.
  if (WIFSIGNALED(wait_status)) run.status = 128 + WTERMSIG(wait_status);
  if (options.stdout_kind == StdoutKind::captured) run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

#endif

}  // namespace kestrafon_test
