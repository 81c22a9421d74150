// Windows: interrupting a run from its console, for the tests of both
// programs. The run is started with a console of its own (standard output
// still to the test's pipe); its suite comes through a named pipe that the
// test writes, so that it waits half-way while the test looks at it; the
// helper program KESTRAFON_CTRL_C_SENDER presses Ctrl-C on that console.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace kestrafon_test {

constexpr int kInterrupted = static_cast<int>(0xC000013A);  // STATUS_CONTROL_C_EXIT

// Ctrl-C on the console of a run, as its user would press it.
inline void press_ctrl_c(const Running& running) {
  EXPECT_EQ(run_program(KESTRAFON_CTRL_C_SENDER, {std::to_string(running.pid)}, {}).status, 0);
}

// The suite through a named pipe that the test writes, so that the run waits
// half-way for the rest while the test looks at it and interrupts it.
struct PipedSuite {
  std::string name;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  PipedSuite() {
    static int serial = 0;
    name = "\\\\.\\pipe\\kestrafon-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial);
    pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                            65536, 65536, 0, nullptr);
  }
  ~PipedSuite() { close(); }
  PipedSuite(const PipedSuite&) = delete;
  PipedSuite& operator=(const PipedSuite&) = delete;
  // Waits for the run to open the pipe; then writes block until it reads.
  bool connected() {
    bool done = wait_until(
        [&] { return !ConnectNamedPipe(pipe, nullptr) && GetLastError() == ERROR_PIPE_CONNECTED; });
    DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    return done && SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  }
  void write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // The end of the suite.
  void close() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
  }
};

}  // namespace kestrafon_test

#endif  // _WIN32
