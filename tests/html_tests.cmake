# The tests of kestrafon-html, included from tests/CMakeLists.txt.
add_executable(kestrafon_html_unit_tests html_text_test.cpp html_page_test.cpp)
target_link_libraries(kestrafon_html_unit_tests PRIVATE kestrafon_html_core GTest::gtest_main)
gtest_discover_tests(kestrafon_html_unit_tests DISCOVERY_MODE PRE_TEST)
