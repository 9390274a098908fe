# The window's own keys and the gamepad, on SDL's dummy display.
add_executable(vorn_sdl_window_check ${CMAKE_CURRENT_SOURCE_DIR}/sdl_window_check.cpp)
target_link_libraries(vorn_sdl_window_check PRIVATE vorn_sdl GTest::gtest_main)
gtest_discover_tests(vorn_sdl_window_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
