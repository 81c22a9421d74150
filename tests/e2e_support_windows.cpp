// The Windows side of running the built binary: CreateProcess with a pipe
// for standard output, and directories through the Win32 file functions.
#ifdef _WIN32

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "e2e_support.h"

namespace kestrafon_test {

namespace {

// An absolute path for this process. Under Wine the build tree's paths are
// Unix paths such as /home/x/build; made absolute here they keep the drive
// of the current directory, which is the one that maps the Unix root.
std::string absolute(const std::string& path) {
  char full[MAX_PATH * 4];
  if (_fullpath(full, path.c_str(), sizeof full) == nullptr) return path;
  return full;
}

void remove_tree(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    for (const std::string& name : list_dir(path)) remove_tree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}

// One word of a command line, quoted so that the C runtime's start-up code
// of the child splits it back into exactly this argument: backslashes are
// doubled only in front of a quote, and an empty word becomes "".
std::string quote_argument(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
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

}  // namespace

ScratchDir::ScratchDir() {
  // TMPDIR as on Linux; otherwise the current directory, which is the build
  // tree under CTest and, under Wine, on the drive the test paths live on.
  const char* base = std::getenv("TMPDIR");
  std::string root = absolute(base && *base ? base : ".");
  static unsigned counter = 0;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate =
        root + "\\kestrafon-test." + std::to_string(_getpid()) + "." + std::to_string(counter++);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a scratch directory in " + root);
}

ScratchDir::~ScratchDir() {
  remove_tree(path);
}

// Process handles of started runs by process id: a handle kept open keeps
// the exit code readable until finish_kestrafon has taken it.
std::map<int, HANDLE>& started_processes() {
  static std::map<int, HANDLE> processes;
  return processes;
}

Running start_kestrafon(const std::vector<std::string>& args, const RunOptions& options) {
  if (options.file_size_limit >= 0 || options.umask >= 0 || options.uid >= 0 ||
      !options.closed_fds.empty() || !options.ignored_signals.empty()) {
    throw std::runtime_error("file-size limits, descriptors, signals, umask and users need Linux");
  }
  std::vector<std::string> command = options.prefix;
  command.push_back(
      absolute(options.binary.empty() ? std::string(KESTRAFON_BINARY) : options.binary));
  command.insert(command.end(), args.begin(), args.end());
  std::string line;
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + quote_argument(word);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end, null_in;
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("pipe failed");
  SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
  null_in.h = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in.h;
  startup.hStdOutput = write_end.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + line);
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

void remove_file(const std::string& path) {
  DeleteFileA(path.c_str());
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_dir(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrafon_test

#endif  // _WIN32
