# `make run` ended by Ctrl+C: everything it started stops and the run ends with status 0
# (tests/scripts/run_interrupt_test.py, against a stand-in program).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME run_script.interrupt
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/scripts/run_interrupt_test.py ${CMAKE_SOURCE_DIR})
set_tests_properties(run_script.interrupt PROPERTIES TIMEOUT 180)
