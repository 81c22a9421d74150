// The Windows side of running the built binary: CreateProcessW with a wide
// command line and a pipe for standard output. Files and directories are
// the shared ones of test_files.cpp.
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

// Process handles of started runs by process id: a handle kept open keeps
// the exit code readable until finish_kestrafon has taken it.
std::map<int, HANDLE>& started_processes() {
  static std::map<int, HANDLE> processes;
  return processes;
}

}  // namespace

Running start_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  if (options.file_size_limit >= 0 || options.umask >= 0 || options.uid >= 0 ||
      options.address_space_limit >= 0 || !options.closed_fds.empty() ||
      !options.ignored_signals.empty() || !options.stdout_path.empty()) {
    throw std::runtime_error(
        "file-size and memory limits, descriptors, signals, umask, users and a standard output "
        "of one's own need Linux");
  }
  std::wstring line;
  auto add_word = [&line](const std::wstring& word) {
    line += (line.empty() ? L"" : L" ") + quote_argument(word);
  };
  for (const std::string& word : options.prefix) add_word(wide(word));
  add_word(absolute(options.binary.empty() ? std::string(KESTRAFON_BINARY) : options.binary));
  for (const std::string& word : args) add_word(wide(word));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end, null_in;
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("pipe failed");
  SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
  null_in.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.h;
  startup.hStdOutput = write_end.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const std::wstring cwd = options.cwd.empty() ? std::wstring() : absolute(options.cwd);
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  const DWORD flags = (options.new_console ? CREATE_NEW_CONSOLE : 0) |
                      (options.new_process_group ? CREATE_NEW_PROCESS_GROUP : 0);
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start the binary: error " + std::to_string(GetLastError()));
  }
  CloseHandle(process.hThread);
  Running running;
  running.pid = static_cast<int>(process.dwProcessId);
  started_processes()[running.pid] = process.hProcess;
  // From here the C runtime's descriptor owns the read end.
  running.out_fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end.h), _O_RDONLY | _O_BINARY);
  if (running.out_fd >= 0) read_end.h = INVALID_HANDLE_VALUE;
  return running;  // write_end closes here: the child holds the only one now
}

RunResult finish_kestrafon(Running& running) {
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
  return result;
}

}  // namespace kestrafon_test

#endif  // _WIN32
