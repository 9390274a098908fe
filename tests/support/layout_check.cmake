# The source tree's layout keeps its rules:
# - the machine includes only the machine;
# - the screens include only the machine, the screens and the texts;
# - the texts include only the texts (and the table made from the catalogs);
# - the file formats and the hosts never include the screens (the programs'
#   entry points, which join a host to the game, excepted);
# - the game (machine and screens) includes no SDL, browser or OS header,
#   save the machine files that start child programs, read the record files,
#   write files in place and rename the game directory's files;
# - no folder of src/ holds more than fourteen source files.
cmake_minimum_required(VERSION 3.16)
set(problems "")

function(check_includes folder allowed)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.cpp ${SRC}/${folder}/*.hpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" top "${line}")
      if(NOT top IN_LIST allowed)
        file(RELATIVE_PATH rel ${SRC} ${f})
        list(APPEND problems "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(problems ${problems} PARENT_SCOPE)
endfunction()

check_includes(machine "machine")
check_includes(screens "machine;screens;texts")
check_includes(texts "texts")
check_includes(formats "machine;formats")

file(GLOB_RECURSE host_files ${SRC}/hosts/*.cpp ${SRC}/hosts/*.hpp)
list(FILTER host_files EXCLUDE REGEX "/web_main\\.cpp$")
foreach(f ${host_files})
  file(STRINGS ${f} lines REGEX "^#include \"screens/")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SRC} ${f})
    list(APPEND problems "${rel}: ${line}")
  endforeach()
endforeach()

file(GLOB_RECURSE game_files ${SRC}/machine/*.cpp ${SRC}/machine/*.hpp ${SRC}/screens/*.cpp ${SRC}/screens/*.hpp
  ${SRC}/texts/*.hpp)
list(FILTER game_files EXCLUDE REGEX "/machine/(command|game_files|records|whole_file)\\.cpp$")
foreach(f ${game_files})
  file(STRINGS ${f} lines REGEX "^#include <(SDL|emscripten|unistd|fcntl|poll|signal|spawn|sys/)")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SRC} ${f})
    list(APPEND problems "${rel}: ${line}")
  endforeach()
endforeach()

file(GLOB_RECURSE all_sources LIST_DIRECTORIES false ${SRC}/*.cpp)
set(folders "")
foreach(f ${all_sources})
  get_filename_component(d ${f} DIRECTORY)
  list(APPEND folders ${d})
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(d ${folders})
  file(GLOB here ${d}/*.cpp)
  list(LENGTH here n)
  if(n GREATER 14)
    file(RELATIVE_PATH rel ${SRC} ${d})
    list(APPEND problems "${rel}/ holds ${n} source files")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "the layout's rules are broken:\n  ${text}")
endif()
