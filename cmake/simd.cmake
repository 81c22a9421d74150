# KESTRAFON_SIMD: the SSE2 body of the byte-mask layer (src/byte_masks.h)
# instead of the portable one. On by default where the target has SSE2,
# which every x86-64 processor has. The target is read from CMake, not from
# a compiler macro: MSVC defines _M_X64 and no __SSE2__ for x86-64, and a
# cross build names its target processor in the toolchain file. MSVC's
# CMAKE_SYSTEM_PROCESSOR is the host's, so there the compiler's own
# architecture decides.
if(MSVC AND CMAKE_CXX_COMPILER_ARCHITECTURE_ID)
  set(KESTRAFON_TARGET_PROCESSOR "${CMAKE_CXX_COMPILER_ARCHITECTURE_ID}")
else()
  set(KESTRAFON_TARGET_PROCESSOR "${CMAKE_SYSTEM_PROCESSOR}")
endif()
string(TOLOWER "${KESTRAFON_TARGET_PROCESSOR}" kestrafon_processor)
if(kestrafon_processor MATCHES "^(x86_64|amd64|x64|em64t)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTRAFON_TARGET_HAS_SSE2 ON)
else()
  set(KESTRAFON_TARGET_HAS_SSE2 OFF)
endif()
option(KESTRAFON_SIMD "Byte masks in SSE2 (on by default where the target has it)"
  ${KESTRAFON_TARGET_HAS_SSE2})

# Asked for on a target without it: fail here, not in the middle of the build.
if(KESTRAFON_SIMD AND NOT KESTRAFON_TARGET_HAS_SSE2)
  message(FATAL_ERROR "KESTRAFON_SIMD=ON needs an x86-64 target, not "
    "'${KESTRAFON_TARGET_PROCESSOR}': configure with -DKESTRAFON_SIMD=OFF")
endif()
if(KESTRAFON_SIMD)
  message(STATUS "Byte masks: SSE2 (KESTRAFON_SIMD=ON)")
else()
  message(STATUS "Byte masks: portable (KESTRAFON_SIMD=OFF)")
endif()
