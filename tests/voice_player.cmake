# The voice player as the game starts it: a program of the working directory,
# run through vorn's own command interpreter.
add_executable(vorn_voice_player_check ${CMAKE_CURRENT_SOURCE_DIR}/voice_player_check.cpp)
target_link_libraries(vorn_voice_player_check PRIVATE vorn_core GTest::gtest_main)
target_compile_definitions(vorn_voice_player_check PRIVATE VORN_VPLAY="$<TARGET_FILE:vorn-vplay>")
add_dependencies(vorn_voice_player_check vorn-vplay)
gtest_discover_tests(vorn_voice_player_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
