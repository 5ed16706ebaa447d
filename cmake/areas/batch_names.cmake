# The rule that no two files compiled in one batch define the same name at namespace scope
# (scripts/check-batch-names), and the check's own fixture: a clash it must name and the cases it
# must let pass.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME batch_names COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-batch-names ${CMAKE_SOURCE_DIR})
set_tests_properties(batch_names PROPERTIES TIMEOUT 60)
# The fixture's sources are kept as .cpp.txt, so that no suite's build takes them for its own, and
# are copied as .cpp into the build tree for the check to read.
set(TOLVARIUM_BATCH_NAMES_FIXTURE ${CMAKE_SOURCE_DIR}/tests/fixtures/batch_names)
file(GLOB_RECURSE TOLVARIUM_BATCH_NAMES_FIXTURE_FILES CONFIGURE_DEPENDS RELATIVE ${TOLVARIUM_BATCH_NAMES_FIXTURE}
     ${TOLVARIUM_BATCH_NAMES_FIXTURE}/*)
foreach(file ${TOLVARIUM_BATCH_NAMES_FIXTURE_FILES})
  string(REGEX REPLACE "\\.cpp\\.txt$" ".cpp" copied ${file})
  configure_file(${TOLVARIUM_BATCH_NAMES_FIXTURE}/${file} ${CMAKE_BINARY_DIR}/batch_names_fixture/${copied} COPYONLY)
endforeach()
add_test(NAME batch_names.fixture
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-batch-names ${CMAKE_BINARY_DIR}/batch_names_fixture)
set_tests_properties(batch_names.fixture PROPERTIES TIMEOUT 60
  PASS_REGULAR_EXPRESSION "^timed_out \\(tolvarium\\): src/a/first\\.cpp, src/b/second\\.cpp\nmake_vault \\(tolvarium::testing\\): tests/x/one_test\\.cpp, tests/x/two_test\\.cpp\n"
  FAIL_REGULAR_EXPRESSION "Clock|pad|Row|hidden|alone_test|bin/entry")
