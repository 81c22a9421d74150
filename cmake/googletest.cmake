# GoogleTest for the tests: Debian's installed library for native builds.
# A cross build cannot link that one, so it builds GoogleTest from the
# sources Debian ships in googletest (/usr/src/googletest) with the cross
# compiler instead. Either way the tests link GTest::gtest_main (or GTest::gtest
# with a main of their own).
set(KESTRAFON_GTEST_SOURCE_DIR "/usr/src/googletest"
    CACHE PATH "GoogleTest sources, built along when cross-compiling")
option(KESTRAFON_GTEST_FROM_SOURCE "Build GoogleTest from its sources"
       ${CMAKE_CROSSCOMPILING})

# Without GoogleTest the configure fails, and turns the tests off again in
# the cache first: a later plain `cmake -S . -B build` then builds the
# programs, instead of failing on the tests that this one asked for.
function(kestrafon_no_googletest reason)
  set(KESTRAFON_BUILD_TESTS OFF CACHE BOOL "Build the unit and end-to-end tests (needs GoogleTest)"
      FORCE)
  message(FATAL_ERROR "${reason}: the tests cannot be built (scripts/install-deps, run as "
                      "root, installs it). KESTRAFON_BUILD_TESTS is OFF again in this build "
                      "directory.")
endfunction()

if(KESTRAFON_GTEST_FROM_SOURCE)
  if(NOT EXISTS "${KESTRAFON_GTEST_SOURCE_DIR}/CMakeLists.txt")
    kestrafon_no_googletest("No GoogleTest sources in ${KESTRAFON_GTEST_SOURCE_DIR} (Debian: googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${KESTRAFON_GTEST_SOURCE_DIR}" googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    kestrafon_no_googletest("GoogleTest not found (Debian: libgtest-dev)")
  endif()
endif()
include(GoogleTest)

# One CTest test per GoogleTest test of TARGET, listed when the tests run, so
# that a cross build lists them through its emulator. Under an emulator a test
# passes only when GoogleTest printed that its one test passed, since the exit
# status alone is not to be trusted there: Wine ends a program that writes
# through a null pointer now and then with status 0 instead of the crash's.
# A GTEST_SKIP test still counts as skipped: CTest's skip expression, which
# gtest_discover_tests sets, decides before the pass expression does. With a
# pass expression CTest no longer looks at the exit status, so a program that
# fails only after GoogleTest's summary (in a static destructor) passes there.
function(kestrafon_discover_tests target)
  set(properties)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(properties PROPERTIES PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${properties})
endfunction()
