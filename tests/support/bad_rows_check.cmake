# Compiles SOURCE (with INCLUDES) and holds what the compiler says against the
# faults its tables hold: the build must fail, naming each of them, and never
# the table that holds together.
cmake_minimum_required(VERSION 3.16)
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} built, faulty rows and all")
endif()
set(faults
  "a true/false setting with an option needs its option for false, or says why it has none"
  "only a true/false setting's option has an option for false"
  "a whole number's default is in its range"
  "what the window remembers of a setting is of the setting's type"
  "two settings of one option")
foreach(fault ${faults})
  string(FIND "${said}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the compiler did not name the fault \"${fault}\":\n${said}")
  endif()
endforeach()
string(FIND "${said}" "kSaysWhyItHasNoOffFlag" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a sound row was refused:\n${said}")
endif()
