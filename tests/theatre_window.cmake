# The theatre's keys and pointer in a real window on a real X server (Xvfb):
# after each of them the window shows what a straight replay shows then.
add_executable(vorn_theatre_window_check ${CMAKE_CURRENT_SOURCE_DIR}/theatre_window_check.cpp)
target_link_libraries(vorn_theatre_window_check PRIVATE vorn_sdl vorn_video GTest::gtest_main)
target_compile_definitions(vorn_theatre_window_check PRIVATE
  VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VORN_BINARY_DIR="${CMAKE_BINARY_DIR}")
find_program(VORN_XVFB_RUN xvfb-run)
if(VORN_XVFB_RUN)
  add_test(NAME theatre_window
    COMMAND ${VORN_XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp" $<TARGET_FILE:vorn_theatre_window_check>)
  set_tests_properties(theatre_window PROPERTIES TIMEOUT 300
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0")
else()
  message(STATUS "xvfb-run not found: the theatre's window test is left out")
endif()
