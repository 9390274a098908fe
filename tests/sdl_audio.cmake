# The speaker through SDL's audio: played on SDL's disk driver, which keeps
# real time and writes what it plays to a file.
add_executable(vorn_sdl_audio_check ${CMAKE_CURRENT_SOURCE_DIR}/sdl_audio_check.cpp)
target_link_libraries(vorn_sdl_audio_check PRIVATE vorn_sdl GTest::gtest_main)
gtest_discover_tests(vorn_sdl_audio_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
