# The catalogs of po/ become the table of texts the program carries
# (texts/texts_table.hpp among the generated headers), after msgfmt has
# checked each of them; the page gets its own words from the same reading.
find_program(VORN_MSGFMT msgfmt REQUIRED)
file(GLOB VORN_CATALOGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
list(SORT VORN_CATALOGS)
set(VORN_TEMPLATE ${CMAKE_SOURCE_DIR}/po/it.po)
list(REMOVE_ITEM VORN_CATALOGS ${VORN_TEMPLATE})
set(VORN_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(VORN_TEXTS_TABLE ${VORN_GENERATED}/texts/texts_table.hpp)
set(VORN_PAGE_WORDS ${VORN_GENERATED}/page_words.js)
set(checks "")
foreach(po ${VORN_TEMPLATE} ${VORN_CATALOGS})
  list(APPEND checks COMMAND ${VORN_MSGFMT} --check -o /dev/null ${po})
endforeach()
add_custom_command(OUTPUT ${VORN_TEXTS_TABLE} ${VORN_PAGE_WORDS}
  ${checks}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${VORN_TEMPLATE} "-DCATALOGS=${VORN_CATALOGS}"
    -DOUT=${VORN_TEXTS_TABLE} -DPAGE_OUT=${VORN_PAGE_WORDS} -P ${CMAKE_SOURCE_DIR}/po/make_table.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/po/make_table.cmake ${VORN_TEMPLATE} ${VORN_CATALOGS}
  COMMENT "The table of texts from po/" VERBATIM)
add_custom_target(vorn_texts_table DEPENDS ${VORN_TEXTS_TABLE} ${VORN_PAGE_WORDS})
