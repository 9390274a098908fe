# vorn-run records a scripted session and plays it back to the same end.
add_test(NAME harness_replay
  COMMAND ${CMAKE_COMMAND}
    -DVORN_RUN=$<TARGET_FILE:vorn-run>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/replay
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/replay_check.cmake)
# vorn-run's views into a recording: the screen at a moment (past the end, the
# golden replay's last screen), the moments listed, and a link that plays as
# its file does.
add_test(NAME harness_replay_moments
  COMMAND ${CMAKE_COMMAND}
    -DVORN_RUN=$<TARGET_FILE:vorn-run>
    -DGOLDEN=${CMAKE_CURRENT_SOURCE_DIR}/golden
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/replay_moments
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/replay_moments_check.cmake)
