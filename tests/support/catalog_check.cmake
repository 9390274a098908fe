# Runs the catalogs' check (po/make_table.cmake) over TEMPLATE and CATALOG
# and holds its verdict against what is expected: with EXPECT empty, no
# problem; else each of EXPECT's lines among the problems, and a failure.
cmake_minimum_required(VERSION 3.18)
execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${TEMPLATE} -DCATALOGS=${CATALOG} -DCHECK=ON -P ${MAKE_TABLE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
if("${EXPECT}" STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the catalog should pass the check:\n${said}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the check let a faulty catalog pass:\n${said}")
endif()
foreach(problem IN LISTS EXPECT)
  string(FIND "${said}" "${problem}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say\n  ${problem}\nbut:\n${said}")
  endif()
endforeach()
