# The bare WebKitGTK view that bench/desktop/run measures the desktop program against: built with
# the same GTK and WebKitGTK as the program (desktop.cmake), and only where the program is.
if(NOT TARGET tolvarium)
  return()
endif()
add_executable(bare_web_view ${CMAKE_SOURCE_DIR}/bench/desktop/bare_view.c)
target_link_libraries(bare_web_view PRIVATE PkgConfig::DESKTOP)

# The desktop program with the driver of bench/desktop_app/run on its loop: the same start and
# libraries as the program itself.
add_executable(tolvarium-bench-app ${CMAKE_SOURCE_DIR}/bench/desktop_app/app_driver.cpp)
target_link_libraries(tolvarium-bench-app PRIVATE tolvarium_gtk)
