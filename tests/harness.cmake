# vorn-run from the outside: a script file in, exit status and dumps out.
add_test(NAME harness_vorn_run
  COMMAND ${CMAKE_COMMAND}
    -DVORN_RUN=$<TARGET_FILE:vorn-run>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/harness
    -DDATA=${CMAKE_BINARY_DIR}/data
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/harness_check.cmake)
