# The game itself, on SDL's dummy display, ended by each signal that ends a
# session while its voice player runs.
add_executable(vorn_signals_check ${CMAKE_CURRENT_SOURCE_DIR}/signals_check.cpp)
target_link_libraries(vorn_signals_check PRIVATE vorn_core GTest::gtest_main)
target_compile_definitions(vorn_signals_check PRIVATE
  VORN_GAME="$<TARGET_FILE:vorn>" VORN_RUN="$<TARGET_FILE:vorn-run>" VORN_DATA="${VORN_DATA_DIR}")
add_dependencies(vorn_signals_check vorn vorn-run vorn_data)
gtest_discover_tests(vorn_signals_check DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
