# The tests of kestrafon-tags, included from tests/CMakeLists.txt.
add_executable(kestrafon_tags_unit_tests tags_format_test.cpp tags_definitions_test.cpp)
target_link_libraries(kestrafon_tags_unit_tests PRIVATE kestrafon_tags_core kestrafon_suite_generator
  GTest::gtest_main)
kestrafon_discover_tests(kestrafon_tags_unit_tests)

# The built kestrafon-tags run in scratch directories.
add_executable(kestrafon_tags_e2e_tests tags_e2e_test.cpp)
target_link_libraries(kestrafon_tags_e2e_tests PRIVATE kestrafon_test_runner GTest::gtest_main)
add_dependencies(kestrafon_tags_e2e_tests kestrafon-tags)
kestrafon_discover_tests(kestrafon_tags_e2e_tests)

# The tags files in Vim and Emacs; skipped without them unless
# KESTRAFON_REQUIRE_EDITORS is set (.ci/run sets it).
add_executable(kestrafon_tags_editor_tests tags_editor_test.cpp)
target_link_libraries(kestrafon_tags_editor_tests PRIVATE kestrafon_test_runner GTest::gtest_main)
add_dependencies(kestrafon_tags_editor_tests kestrafon-tags)
kestrafon_discover_tests(kestrafon_tags_editor_tests)
