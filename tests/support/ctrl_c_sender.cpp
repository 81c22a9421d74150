// ctrl_c_sender PID [EVENT]: presses Ctrl-C on the console of process PID, as
// a user at that console would. It attaches to the console and sends the
// event to every process on it, ignoring the event itself. With EVENT, the
// name of an event object, it says "attached" on standard output once it is
// on the console and waits for EVENT before it presses, so that a test can
// choose the moment.
#include <cstdio>
#include <cstdlib>

#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  DWORD pid = std::strtoul(argv[1], nullptr, 10);
  HANDLE go = argc == 3 ? OpenEventA(SYNCHRONIZE, FALSE, argv[2]) : nullptr;
  if (argc == 3 && go == nullptr) return 5;
  FreeConsole();
  // A console made for a process that has only just started may not take
  // visitors yet (seen under Wine on a loaded machine): try for two seconds.
  int tries = 0;
  while (!AttachConsole(pid)) {
    if (++tries == 100) return 3;
    Sleep(20);
  }
  SetConsoleCtrlHandler(nullptr, TRUE);
  if (go != nullptr) {
    std::printf("attached\n");
    std::fflush(stdout);
    WaitForSingleObject(go, INFINITE);
  }
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 4;
  return 0;
}
