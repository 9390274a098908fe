# A table of settings with a faulty row does not build: each fault of
# support/bad_setting_rows.cpp stops the compiler with its own words, and the
# sound row there does not.
add_test(NAME settings_table_refuses_faulty_rows
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/support/bad_setting_rows.cpp
    "-DINCLUDES=${CMAKE_SOURCE_DIR}/src;${VORN_GENERATED}" -P ${CMAKE_CURRENT_SOURCE_DIR}/support/bad_rows_check.cmake)
