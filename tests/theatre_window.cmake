# The theatre's keys and pointer in a real window on a real X server (Xvfb):
# after each of them the window shows what a straight replay shows then.
# Each test runs on a server of its own, so that they run side by side.
add_executable(vorn_theatre_window_check ${CMAKE_CURRENT_SOURCE_DIR}/theatre_window_check.cpp)
target_link_libraries(vorn_theatre_window_check PRIVATE vorn_sdl vorn_video GTest::gtest_main)
target_compile_definitions(vorn_theatre_window_check PRIVATE
  VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
find_program(VORN_XVFB Xvfb)
if(VORN_XVFB)
  # The environment goes with the command: a test's list of variables does
  # not pass whole through the tests' discovery. SDL's X11 drivers keep
  # some memory to the end, so leaks are not looked for here.
  set_target_properties(vorn_theatre_window_check PROPERTIES CROSSCOMPILING_EMULATOR
    "env;SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0;${CMAKE_CURRENT_SOURCE_DIR}/support/on_xvfb.sh")
  gtest_discover_tests(vorn_theatre_window_check TEST_PREFIX "theatre_window." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
else()
  message(STATUS "Xvfb not found: the theatre's window tests are left out")
endif()
