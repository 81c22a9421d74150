#include "program_args.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrafon {

#ifdef _WIN32
ConsoleName::ConsoleName(const wchar_t* name) {
  // With no flags, WideCharToMultiByte maps what the code page lacks to its
  // best fit or its default character, as the narrow command line does.
  int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  converted = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
  if (converted == nullptr) return;
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, converted, size, nullptr, nullptr) != size) {
    std::free(converted);
    converted = nullptr;
    return;
  }
  text = converted;
}
#else
ConsoleName::ConsoleName(const char* name) : text(name) {}
#endif

ConsoleName::~ConsoleName() {
  std::free(converted);
}

}  // namespace kestrafon
