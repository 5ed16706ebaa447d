# The testhost: the core on the headless backend, served over HTTP on 127.0.0.1 for tests.
add_executable(tolvarium-testhost ${CMAKE_SOURCE_DIR}/src/bin/tolvarium_testhost.cpp)
target_link_libraries(tolvarium-testhost PRIVATE tolvarium_core)
