# The tests of kestrafon-tags, included from tests/CMakeLists.txt.
add_executable(kestrafon_tags_unit_tests tags_format_test.cpp tags_definitions_test.cpp)
target_link_libraries(kestrafon_tags_unit_tests PRIVATE kestrafon_tags_core GTest::gtest_main)
gtest_discover_tests(kestrafon_tags_unit_tests DISCOVERY_MODE PRE_TEST)
