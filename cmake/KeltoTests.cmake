# Helpers for the three test rings. A program start under Wine costs about a second, so each ring
# groups its cases into a few executables that ctest runs in parallel.

# kelto_unit_test(name src...): pure logic and core code, linked against kelto_core and the test
# support (tests/support).
function(kelto_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kelto_core kelto_test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
endfunction()

# kelto_plugin_test(name src...): the real Kelto.dll, loaded by the stand-in editor.
function(kelto_plugin_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kelto_harness GTest::gtest_main)
  add_dependencies(${name} Kelto kelto_fixtures)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS plugin TIMEOUT 600)
endfunction()

# kelto_fixture(name src...): a child program the tests run; it lands in build/fixtures/.
function(kelto_fixture name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
  add_dependencies(kelto_fixtures ${name})
endfunction()
add_custom_target(kelto_fixtures)
