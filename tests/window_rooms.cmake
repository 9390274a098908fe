# The window's rooms in plain numbers, without a display: its keys (and that
# they type what the page's keys of the same names type), when it presents,
# why it pauses, the size it opens at, its screenshots and volume line.
add_executable(vorn_window_rooms_check ${CMAKE_CURRENT_SOURCE_DIR}/window_rooms_check.cpp
  ${CMAKE_SOURCE_DIR}/src/hosts/web/web_keys.cpp)
target_link_libraries(vorn_window_rooms_check PRIVATE vorn_sdl GTest::gtest_main)
gtest_discover_tests(vorn_window_rooms_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
