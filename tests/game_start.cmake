# The game itself, on SDL's dummy display, started as a player starts it: a
# second copy in the same directory, and the command line's fullscreen.
add_executable(vorn_game_start_check ${CMAKE_CURRENT_SOURCE_DIR}/game_start_check.cpp)
target_link_libraries(vorn_game_start_check PRIVATE vorn_core GTest::gtest_main)
target_compile_definitions(vorn_game_start_check PRIVATE VORN_GAME="$<TARGET_FILE:vorn>" VORN_DATA="${VORN_DATA_DIR}")
add_dependencies(vorn_game_start_check vorn vorn_data)
gtest_discover_tests(vorn_game_start_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
