# Every relative link of the guides leads to a file that is there, and to a
# heading that is there when it names one.
add_test(NAME document_links
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/support/links_check.cmake)
