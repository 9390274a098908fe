# The window's class and icon, read back from a real X server.
add_test(NAME window_identity
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_identity.sh $<TARGET_FILE:vorn> ${VORN_APP_ID})
set_tests_properties(window_identity PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
