# KESTRAFON_STATIC_RUNTIME: the C++ runtime (libstdc++ and libgcc) linked
# into the programs, the C library still shared. A run on a small suite then
# costs about a tenth of the instructions and fewer page faults: with the
# runtime shared, the dynamic loader spends most of a short run binding
# libstdc++'s symbols (bench/README.md, "Start-up"). A fully static binary
# is not what a Debian package may ship; a statically linked C++ runtime is
# allowed, and the package's Depends then name only the C library.
# On by default with GCC and Clang (libstdc++) where the C library is
# shared: Linux and the other ELF systems. MinGW links its runtime as it
# does already, MSVC has no such flag.
if(NOT WIN32 AND NOT APPLE AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(kestrafon_static_runtime_default ON)
else()
  set(kestrafon_static_runtime_default OFF)
endif()
option(KESTRAFON_STATIC_RUNTIME
  "Link libstdc++ and libgcc into the programs statically (on by default with GCC and Clang on ELF systems)"
  ${kestrafon_static_runtime_default})

# Called for each program of KESTRAFON_PROGRAMS.
function(kestrafon_link_runtime program)
  if(KESTRAFON_STATIC_RUNTIME)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
