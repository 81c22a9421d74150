# The tests of kestrafon-html, included from tests/CMakeLists.txt.
add_executable(kestrafon_html_unit_tests html_text_test.cpp html_page_test.cpp html_links_test.cpp
  html_findings_test.cpp html_page_set_test.cpp)
target_link_libraries(kestrafon_html_unit_tests PRIVATE kestrafon_html_core
  kestrafon_suite_generator kestrafon_test_files GTest::gtest_main)
target_compile_definitions(kestrafon_html_unit_tests PRIVATE
  KESTRAFON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
kestrafon_discover_tests(kestrafon_html_unit_tests)

# The built kestrafon-html run in scratch directories.
find_package(Threads REQUIRED)
add_executable(kestrafon_html_e2e_tests html_e2e_test.cpp html_platform_test.cpp
  html_targets_test.cpp html_rules_test.cpp html_split_test.cpp)
target_link_libraries(kestrafon_html_e2e_tests PRIVATE kestrafon_test_runner GTest::gtest_main
  Threads::Threads)
add_dependencies(kestrafon_html_e2e_tests kestrafon kestrafon-html)
# Windows: Ctrl-C pressed on the console of a run (the helper of support/).
if(WIN32)
  add_dependencies(kestrafon_html_e2e_tests ctrl_c_sender)
endif()
kestrafon_discover_tests(kestrafon_html_e2e_tests)

# Generated suites through both programs, the page's rows against the
# listing's; the generator is gen/'s.
add_executable(kestrafon_html_rows_tests html_rows_test.cpp)
target_link_libraries(kestrafon_html_rows_tests PRIVATE kestrafon_test_runner
  kestrafon_suite_generator GTest::gtest_main)
add_dependencies(kestrafon_html_rows_tests kestrafon kestrafon-html kestrafon-check)
kestrafon_discover_tests(kestrafon_html_rows_tests)

# The example's page in headless Chromium (scripts/chromium-headless); skipped
# without Chromium unless KESTRAFON_REQUIRE_BROWSER is set (scripts/check-browser).
add_executable(kestrafon_html_browser_tests html_browser_test.cpp)
target_link_libraries(kestrafon_html_browser_tests PRIVATE kestrafon_test_runner GTest::gtest_main
  Threads::Threads)
add_dependencies(kestrafon_html_browser_tests kestrafon-html)
kestrafon_discover_tests(kestrafon_html_browser_tests)

# kestrafon-html under address-space limits (Linux: RLIMIT_AS).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(kestrafon_html_memory_tests html_memory_limits_test.cpp)
  target_link_libraries(kestrafon_html_memory_tests PRIVATE kestrafon_test_runner
    GTest::gtest_main)
  add_dependencies(kestrafon_html_memory_tests kestrafon-html)
  kestrafon_discover_tests(kestrafon_html_memory_tests)
endif()

# kestrafon-html --split with a write or a close failed on one page's
# temporary: the descriptor fault helper of tests/CMakeLists.txt (Linux).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(kestrafon_html_split_fault_tests html_split_fault_test.cpp)
  target_link_libraries(kestrafon_html_split_fault_tests PRIVATE kestrafon_test_runner
    GTest::gtest_main)
  target_compile_definitions(kestrafon_html_split_fault_tests PRIVATE
    KESTRAFON_DESCRIPTOR_FAULT="$<TARGET_FILE:kestrafon_descriptor_fault>")
  add_dependencies(kestrafon_html_split_fault_tests kestrafon-html kestrafon_descriptor_fault)
  kestrafon_discover_tests(kestrafon_html_split_fault_tests)
endif()

# Suites with long names through the programs' property checks (support/).
add_executable(kestrafon_html_long_names_tests html_long_names_test.cpp)
target_link_libraries(kestrafon_html_long_names_tests PRIVATE kestrafon_program_checks
  GTest::gtest_main)
kestrafon_discover_tests(kestrafon_html_long_names_tests)
