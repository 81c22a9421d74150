// The Windows side of running a built program: CreateProcessW with a wide
// command line, a pipe for standard output and files for standard input and
// error. Files and directories are the shared ones of test_files.cpp.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <stdexcept>

#include "e2e_support.h"

namespace kestrafon_test {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                 static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) throw std::runtime_error("not UTF-8: " + utf8);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], size);
  return text;
}

// An absolute path. Under Wine the build tree's paths are Unix paths such as
// /home/x/build; made absolute here they keep the drive of the current
// directory, which is the one that maps the Unix root.
std::wstring absolute(const std::string& path) {
  return std::filesystem::absolute(native_path(path)).wstring();
}

// One word of a command line, quoted by the rules of the C runtime's
// start-up code, so that the child splits it back into exactly this
// argument: backslashes are doubled only in front of a quote, and an empty
// word becomes "".
std::wstring quote_argument(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  void close() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

SECURITY_ATTRIBUTES inheritable() {
  return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

HANDLE inheritable_file(const std::wstring& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit = inheritable();
  return CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     for_writing ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

// The environment of this process, and so of the runs it starts, changed
// for one scope and then put back as it was.
struct EnvironmentForRun {
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  bool unset_marker(const std::wstring& value) const { return value == L"\x01"; }
  explicit EnvironmentForRun(const std::vector<std::pair<std::string, std::string>>& env) {
    for (const auto& [name, value] : env) {
      wchar_t old[32768];
      DWORD size = GetEnvironmentVariableW(wide(name).c_str(), old, 32768);
      saved.emplace_back(wide(name), size > 0 && size < 32768 ? std::wstring(old) : L"\x01");
      SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
    }
  }
  ~EnvironmentForRun() {
    for (const auto& [name, value] : saved) {
      SetEnvironmentVariableW(name.c_str(), unset_marker(value) ? nullptr : value.c_str());
    }
  }
  EnvironmentForRun(const EnvironmentForRun&) = delete;
  EnvironmentForRun& operator=(const EnvironmentForRun&) = delete;
};

// Process handles of started runs by process id: a handle kept open keeps
// the exit code readable until finish_program has taken it.
std::map<int, HANDLE>& started_processes() {
  static std::map<int, HANDLE> processes;
  return processes;
}

}  // namespace

Running start_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options) {
  if (options.file_size_limit >= 0 || options.umask >= 0 || options.uid >= 0 ||
      options.address_space_limit >= 0 || !options.closed_fds.empty() ||
      !options.ignored_signals.empty() || !options.stdout_path.empty() ||
      options.stdin_kind == StdinKind::closed || options.stdout_kind != StdoutKind::captured) {
    throw std::runtime_error(
        "file-size and memory limits, closed descriptors, broken pipes, signals, umask, users "
        "and a standard output of one's own need Linux");
  }
  std::wstring line;
  auto add_word = [&line](const std::wstring& word) {
    line += (line.empty() ? L"" : L" ") + quote_argument(word);
  };
  for (const std::string& word : options.prefix) add_word(wide(word));
  add_word(absolute(binary));
  for (const std::string& word : args) add_word(wide(word));

  Running running;
  running.streams = std::make_shared<ScratchDir>();
  SECURITY_ATTRIBUTES inherit = inheritable();
  Handle read_end, write_end, in, in_writer, err;
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("pipe failed");
  SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
  if (options.stdin_kind == StdinKind::pipe) {
    if (!CreatePipe(&in.h, &in_writer.h, &inherit, 0)) throw std::runtime_error("pipe failed");
    SetHandleInformation(in_writer.h, HANDLE_FLAG_INHERIT, 0);
  } else if (options.stdin_kind == StdinKind::file) {
    write_file(running.streams->file("stdin"), options.stdin_bytes);
    in.h = inheritable_file(wide(running.streams->file("stdin")), false);
  } else {
    in.h = inheritable_file(L"NUL", false);
  }
  err.h = inheritable_file(wide(running.streams->file("stderr")), true);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = write_end.h;
  startup.hStdError = err.h;
  PROCESS_INFORMATION process{};
  const std::wstring cwd = options.cwd.empty() ? std::wstring() : absolute(options.cwd);
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  const DWORD flags = (options.new_console ? CREATE_NEW_CONSOLE : 0) |
                      (options.new_process_group ? CREATE_NEW_PROCESS_GROUP : 0);
  BOOL started;
  {
    EnvironmentForRun for_run(options.env);
    started = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + binary + ": error " +
                             std::to_string(GetLastError()));
  }
  CloseHandle(process.hThread);
  running.pid = static_cast<int>(process.dwProcessId);
  started_processes()[running.pid] = process.hProcess;
  // From here the C runtime's descriptor owns the read end.
  running.out_fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end.h), _O_RDONLY | _O_BINARY);
  if (running.out_fd >= 0) read_end.h = INVALID_HANDLE_VALUE;
  if (in_writer.h != INVALID_HANDLE_VALUE) {
    // The programs read all of standard input before they write anything.
    DWORD written = 0;
    WriteFile(in_writer.h, options.stdin_bytes.data(),
              static_cast<DWORD>(options.stdin_bytes.size()), &written, nullptr);
  }
  return running;  // the child's ends close here: it holds the only ones now
}

RunResult finish_program(Running& running) {
  RunResult result;
  if (running.out_fd >= 0) {
    char buffer[65536];
    int n;
    while ((n = _read(running.out_fd, buffer, sizeof buffer)) > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    }
    _close(running.out_fd);
    running.out_fd = -1;
  }
  auto found = started_processes().find(running.pid);
  if (found == started_processes().end()) throw std::runtime_error("not a started run");
  WaitForSingleObject(found->second, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(found->second, &code)) result.status = static_cast<int>(code);
  CloseHandle(found->second);
  started_processes().erase(found);
  if (running.streams) result.err = read_file(running.streams->file("stderr"));
  running.streams.reset();
  return result;
}

}  // namespace kestrafon_test

#endif  // _WIN32
