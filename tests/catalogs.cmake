# The catalogs of po/: each translation fits where its text is drawn, none is
# missing and none is left over; and the check itself finds each of those
# faults in a small catalog made for it.
set(check_args -DMAKE_TABLE=${CMAKE_SOURCE_DIR}/po/make_table.cmake -P ${CMAKE_CURRENT_SOURCE_DIR}/support/catalog_check.cmake)
file(GLOB catalogs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
list(REMOVE_ITEM catalogs ${CMAKE_SOURCE_DIR}/po/it.po)
foreach(catalog ${catalogs})
  get_filename_component(language ${catalog} NAME_WE)
  add_test(NAME catalog_fits_${language}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_SOURCE_DIR}/po/it.po -DCATALOG=${catalog} ${check_args})
endforeach()
set(fixtures ${CMAKE_CURRENT_SOURCE_DIR}/catalogs)
add_test(NAME catalog_check_passes_a_good_catalog
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${fixtures}/it.po -DCATALOG=${fixtures}/good.po ${check_args})
add_test(NAME catalog_check_finds_each_fault
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${fixtures}/it.po -DCATALOG=${fixtures}/xx.po
    "-DEXPECT=\"Sonido:\" takes 7 cells, and its room is 6;\"<x>=Elige\" is not blank at 1;\"Dificultad→\" holds a character the PC can't show;\"SI\" is missing;\"Tempo\" is no text of the game"
    ${check_args})
