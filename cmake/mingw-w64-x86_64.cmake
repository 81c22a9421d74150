# Cross-building kestrafon.exe and its tests for 64-bit Windows with Debian's
# mingw-w64 (g++-mingw-w64-x86-64). The posix-thread compiler is used because
# GoogleTest needs std::thread and friends, which the win32-thread one lacks.
# Everything is linked statically so the programs run under Wine, or on a
# Windows machine, without any MinGW runtime DLL beside them.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRAFON_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRAFON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRAFON_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRAFON_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAFON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest, and the test discovery at test time, run the programs through Wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KESTRAFON_WINE NAMES wine wine64)
  if(KESTRAFON_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAFON_WINE})
  endif()
endif()
