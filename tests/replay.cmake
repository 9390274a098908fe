# vorn-run records a scripted session and plays it back to the same end.
add_test(NAME harness_replay
  COMMAND ${CMAKE_COMMAND}
    -DVORN_RUN=$<TARGET_FILE:vorn-run>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/replay
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/replay_check.cmake)
