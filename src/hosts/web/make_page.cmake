# The page as it is served: index.html with its scripts written into it
# (each <script data-inline src="NAME.js"></script> becomes the script
# NAME.js beside it), the page's words of every language, made from the
# catalogs, in place of their empty table, the settings the page keeps too,
# as the program SETTINGS prints them from the settings table (run by NODE),
# in place of theirs, and the names of the game's imports that sleep in place
# of theirs.
#   cmake -DPAGE=index.html -DWORDS=page_words.js -DSLEEPING=a,b -DNODE=node -DSETTINGS=vorn-page-settings.js
#     -DOUT=web/index.html -P make_page.cmake
cmake_minimum_required(VERSION 3.18)
file(READ "${PAGE}" page)
get_filename_component(page_dir "${PAGE}" DIRECTORY)
string(REGEX MATCHALL "<script data-inline src=\"[a-z_]+\\.js\"></script>" tags "${page}")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE "^.*src=\"([a-z_]+\\.js)\".*$" "\\1" name "${tag}")
  file(READ "${page_dir}/${name}" script)
  string(REPLACE "${tag}" "<script>\n${script}</script>" page "${page}")
endforeach()
function(fill place with)
  string(FIND "${page}" "${place}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no \"${place}\" to fill")
  endif()
  string(REPLACE "${place}" "${with}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()
file(READ "${WORDS}" words)
fill("/* the page's words */ {}" "${words}")
execute_process(COMMAND ${NODE} ${SETTINGS} OUTPUT_VARIABLE rows RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR rows STREQUAL "")
  message(FATAL_ERROR "${SETTINGS} gave no settings for the page")
endif()
string(STRIP "${rows}" rows)
fill("/* the settings table's rows */ []" "${rows}")
string(REPLACE "," "\", \"" sleeping "${SLEEPING}")
fill("/* the game's imports that sleep */ []" "[\"${sleeping}\"]")
file(WRITE "${OUT}.new" "${page}")
file(RENAME "${OUT}.new" "${OUT}")
