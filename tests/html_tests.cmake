# The tests of kestrafon-html, included from tests/CMakeLists.txt.
add_executable(kestrafon_html_unit_tests html_text_test.cpp html_page_test.cpp html_links_test.cpp)
target_link_libraries(kestrafon_html_unit_tests PRIVATE kestrafon_html_core GTest::gtest_main)
target_compile_definitions(kestrafon_html_unit_tests PRIVATE
  KESTRAFON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(kestrafon_html_unit_tests DISCOVERY_MODE PRE_TEST)

# The built kestrafon-html run in scratch directories.
find_package(Threads REQUIRED)
add_executable(kestrafon_html_e2e_tests html_e2e_test.cpp html_platform_test.cpp html_rules_test.cpp)
target_link_libraries(kestrafon_html_e2e_tests PRIVATE kestrafon_test_runner GTest::gtest_main
  Threads::Threads)
target_compile_definitions(kestrafon_html_e2e_tests PRIVATE
  KESTRAFON_BINARY="$<TARGET_FILE:kestrafon>"
  KESTRAFON_HTML_BINARY="$<TARGET_FILE:kestrafon-html>"
  KESTRAFON_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  KESTRAFON_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  KESTRAFON_CONTACT="${KESTRAFON_CONTACT}"
  KESTRAFON_VERSION="${PROJECT_VERSION}")
add_dependencies(kestrafon_html_e2e_tests kestrafon kestrafon-html)
# Windows: Ctrl-C pressed on the console of a run (tests/CMakeLists.txt's helper).
if(WIN32)
  add_dependencies(kestrafon_html_e2e_tests ctrl_c_sender)
  target_compile_definitions(kestrafon_html_e2e_tests PRIVATE
    KESTRAFON_CTRL_C_SENDER="$<TARGET_FILE:ctrl_c_sender>")
endif()
gtest_discover_tests(kestrafon_html_e2e_tests DISCOVERY_MODE PRE_TEST)

# Generated suites through both programs, the page's rows against the
# listing's; the generator is bench's.
add_executable(kestrafon_html_rows_tests html_rows_test.cpp)
target_link_libraries(kestrafon_html_rows_tests PRIVATE kestrafon_test_runner
  kestrafon_suite_generator GTest::gtest_main)
target_include_directories(kestrafon_html_rows_tests PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_compile_definitions(kestrafon_html_rows_tests PRIVATE
  KESTRAFON_BINARY="$<TARGET_FILE:kestrafon>"
  KESTRAFON_HTML_BINARY="$<TARGET_FILE:kestrafon-html>"
  KESTRAFON_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  KESTRAFON_CONTACT="${KESTRAFON_CONTACT}")
add_dependencies(kestrafon_html_rows_tests kestrafon kestrafon-html)
gtest_discover_tests(kestrafon_html_rows_tests DISCOVERY_MODE PRE_TEST)

# The example's page in headless Chromium (scripts/chromium-headless); skipped
# without Chromium unless KESTRAFON_REQUIRE_BROWSER is set (scripts/check-browser).
add_executable(kestrafon_html_browser_tests html_browser_test.cpp)
target_link_libraries(kestrafon_html_browser_tests PRIVATE kestrafon_test_runner GTest::gtest_main
  Threads::Threads)
target_compile_definitions(kestrafon_html_browser_tests PRIVATE
  KESTRAFON_BINARY="$<TARGET_FILE:kestrafon>"
  KESTRAFON_HTML_BINARY="$<TARGET_FILE:kestrafon-html>"
  KESTRAFON_CHROMIUM_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/chromium-headless"
  KESTRAFON_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  KESTRAFON_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  KESTRAFON_CONTACT="${KESTRAFON_CONTACT}")
add_dependencies(kestrafon_html_browser_tests kestrafon-html)
gtest_discover_tests(kestrafon_html_browser_tests DISCOVERY_MODE PRE_TEST)
