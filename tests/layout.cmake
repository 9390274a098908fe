# The layout of src/: which folder may include which, and none too full.
add_test(NAME layout_rules
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_CURRENT_SOURCE_DIR}/support/layout_check.cmake)
