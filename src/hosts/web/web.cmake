# The browser build (emcmake cmake): the game on its page in
# ${VORN_WEB_OUT}, and, given zlib and libpng built for WebAssembly, the
# headless machine as a program for node, to hold against the native one.
set(VORN_WEB_DATA "" CACHE PATH "The delivered data, as a native build gathers it (<build>/data)")
set(VORN_WEB_OUT ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page's files go")
set(VORN_WEB_DEPS "" CACHE PATH "zlib and libpng built for WebAssembly (include/, lib/); with them vorn-run-node too")

# Bulk memory copies a block in one instruction, where without it every
# copy of more than a few hundred bytes (a row of the picture) is a call out
# to the page's script.
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory -sALLOW_MEMORY_GROWTH=1)

file(GLOB VORN_GAME_SOURCES CONFIGURE_DEPENDS
  src/machine/*.cpp src/formats/*.cpp src/hosts/*.cpp src/hosts/theatre/*.cpp src/screens/*.cpp)
# What only the desktop's programs need (the command line, the settings
# file, the sessions kept, the voice player's resampling), and what needs
# libpng and zlib (dumps, pictures, recordings).
set(VORN_DESKTOP_SOURCES
  ${CMAKE_SOURCE_DIR}/src/hosts/command_line.cpp
  ${CMAKE_SOURCE_DIR}/src/hosts/settings.cpp
  ${CMAKE_SOURCE_DIR}/src/hosts/screenshot.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/recordings_kept.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/voc_resampler.cpp)
set(VORN_FILE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/formats/dump.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/grh_png.cpp)
list(REMOVE_ITEM VORN_GAME_SOURCES ${VORN_DESKTOP_SOURCES} ${VORN_FILE_SOURCES})
# Recordings are zlib streams: the page records its session and plays the
# ones it is given, so zlib built for WebAssembly is needed (never fetched
# while building: tests/web/wasm_libraries.sh makes it beforehand).
if(VORN_WEB_DEPS STREQUAL "")
  message(FATAL_ERROR "The browser build needs zlib built for WebAssembly: run tests/web/wasm_libraries.sh DIR "
                      "and give -DVORN_WEB_DEPS=DIR (./dev web does both)")
endif()
# The game's fatal errors are C++ exceptions. The game is built twice, with
# either kind: WebAssembly's own (-fwasm-exceptions), for a page whose
# browser suspends the game's stack at its waits, which it can only do
# through WebAssembly's frames; and the kind thrown through the page's
# script (-fexceptions), for the page that unwinds the stack at each wait
# instead, and for node.
function(vorn_game_library name exceptions)
  add_library(${name} STATIC ${VORN_GAME_SOURCES})
  target_compile_options(${name} PUBLIC ${exceptions})
  target_link_options(${name} PUBLIC ${exceptions})
  target_include_directories(${name} PUBLIC src ${VORN_GENERATED} ${VORN_WEB_DEPS}/include)
  add_dependencies(${name} vorn_texts_table)
  target_link_libraries(${name} PUBLIC ${VORN_WEB_DEPS}/lib/libz.a)
endfunction()
vorn_game_library(vorn_game -fexceptions)

# The page: index.html, with the game in two builds beside it and the
# delivered files in one data package (vorn.data, which vorn-data.js loads)
# that both read. The page loads the build its browser can run:
#  - vorn.js and vorn.wasm, whose waits the browser suspends (JSPI): the
#    page wraps the imports that sleep (below) and main, which it finds by
#    the names the source gives them;
#  - vorn-asyncify.js and vorn-asyncify.wasm, for a browser that cannot
#    suspend WebAssembly: the build unwinds the game's stack at each wait and
#    winds it back (ASYNCIFY), at a cost in every frame and twice the size.
# The game directory is kept in the browser's storage by the page (storage.js).
if(NOT VORN_WEB_DATA STREQUAL "")
  set(delivered ${CMAKE_BINARY_DIR}/delivered)
  file(GLOB VORN_WEB_HOST_SOURCES CONFIGURE_DEPENDS src/hosts/web/*.cpp)
  list(FILTER VORN_WEB_HOST_SOURCES EXCLUDE REGEX "/page_settings\\.cpp$")
  vorn_game_library(vorn_game_suspending -fwasm-exceptions)
  set(exported _main,_malloc,_free,_vorn_key_down,_vorn_frame,_vorn_pad_button,_vorn_pad_stick,_vorn_set_hidden,_vorn_resume,_vorn_volume_gain,_vorn_interrupt,_vorn_theatre_key,_vorn_theatre_seek,_vorn_share_link,_vorn_recording_fault,_vorn_recording_size_fault,_vorn_record_file_fault)
  foreach(build vorn vorn-asyncify)
    add_executable(${build} ${VORN_WEB_HOST_SOURCES})
    set_target_properties(${build} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VORN_WEB_OUT} SUFFIX .js)
    target_link_options(${build} PRIVATE
      -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -sEXPORTED_FUNCTIONS=${exported}
      -sEXPORTED_RUNTIME_METHODS=lengthBytesUTF8,stringToUTF8,UTF8ToString)
  endforeach()
  target_link_libraries(vorn PRIVATE vorn_game_suspending)
  target_link_options(vorn PRIVATE -lexports.js)
  target_link_libraries(vorn-asyncify PRIVATE vorn_game)
  # The game's imports that sleep: the page suspends the game at them, and
  # the other build unwinds its stack from them.
  set(sleeping page_sleep,open_storage)
  target_link_options(vorn-asyncify PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IMPORTS=${sleeping})
  # The delivered files as the page carries them: the voice players are the
  # page's own, so their files only stand for them.
  add_custom_command(OUTPUT ${delivered}/proce.tip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${delivered}
    COMMAND ${CMAKE_COMMAND} -DFROM=${VORN_WEB_DATA} -DTO=${delivered}
      -DPLAYER=${CMAKE_SOURCE_DIR}/src/hosts/web/page/voice_player.txt
      -P ${CMAKE_SOURCE_DIR}/src/hosts/web/gather_data.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/web/gather_data.cmake ${VORN_WEB_DATA}/proce.tip
    COMMENT "The page's data" VERBATIM)
  # The data package, loaded by either build. Only the service worker's
  # command depends on it (a file two targets depend on would be made twice).
  add_custom_command(OUTPUT ${VORN_WEB_OUT}/vorn.data ${VORN_WEB_OUT}/vorn-data.js
    COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager vorn.data --preload ${delivered}@/delivered
      --js-output=vorn-data.js --no-node
    WORKING_DIRECTORY ${VORN_WEB_OUT}
    DEPENDS ${delivered}/proce.tip
    COMMENT "The page's data package" VERBATIM)
  # The settings the page keeps too, as the settings table gives them: a
  # program for node that prints them while the page is made.
  add_executable(vorn-page-settings src/hosts/web/page_settings.cpp src/hosts/settings.cpp)
  target_link_libraries(vorn-page-settings PRIVATE vorn_game)
  set_target_properties(vorn-page-settings PROPERTIES SUFFIX .js)
  target_link_options(vorn-page-settings PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1)
  # index.html carries its scripts, the page's words and the settings' rows, so the page is one file beside the game's.
  file(GLOB VORN_PAGE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/web/page/*.js)
  list(FILTER VORN_PAGE_SCRIPTS EXCLUDE REGEX "/sw\\.js$")
  add_custom_command(OUTPUT ${VORN_WEB_OUT}/index.html
    COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/src/hosts/web/page/index.html -DWORDS=${VORN_PAGE_WORDS}
      -DSLEEPING=${sleeping} -DNODE=${CMAKE_CROSSCOMPILING_EMULATOR} -DSETTINGS=$<TARGET_FILE:vorn-page-settings>
      -DOUT=${VORN_WEB_OUT}/index.html -P ${CMAKE_SOURCE_DIR}/src/hosts/web/make_page.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/web/make_page.cmake ${CMAKE_SOURCE_DIR}/src/hosts/web/page/index.html
      ${VORN_PAGE_SCRIPTS} ${VORN_PAGE_WORDS} vorn-page-settings
    COMMENT "The page with its words" VERBATIM)
  add_custom_target(vorn_page ALL DEPENDS ${VORN_WEB_OUT}/index.html)
  add_dependencies(vorn_page vorn_texts_table)
  # Offline and installable: the manifest and the package's icons beside the
  # page, and last the service worker, which keeps all of them and the
  # game's files (both builds, for a browser may change) under a name made of
  # their contents.
  set(page_source ${CMAKE_SOURCE_DIR}/src/hosts/web/page)
  set(kept index.html vorn.js vorn.wasm vorn-asyncify.js vorn-asyncify.wasm vorn-data.js vorn.data vorn.webmanifest)
  set(kept_files ${VORN_WEB_OUT}/vorn.webmanifest)
  add_custom_command(OUTPUT ${VORN_WEB_OUT}/vorn.webmanifest
    COMMAND ${CMAKE_COMMAND} -E copy ${page_source}/vorn.webmanifest ${VORN_WEB_OUT}/vorn.webmanifest
    DEPENDS ${page_source}/vorn.webmanifest VERBATIM)
  foreach(size 32 48 128 256)
    set(icon ${VORN_WEB_OUT}/icons/vorn-${size}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/pictures/icon/vorn-${size}.png ${icon}
      DEPENDS ${CMAKE_SOURCE_DIR}/data/pictures/icon/vorn-${size}.png VERBATIM)
    list(APPEND kept icons/vorn-${size}.png)
    list(APPEND kept_files ${icon})
  endforeach()
  string(REPLACE ";" "," kept "${kept}")
  add_custom_command(OUTPUT ${VORN_WEB_OUT}/sw.js
    COMMAND ${CMAKE_COMMAND} -DWORKER=${page_source}/sw.js -DDIR=${VORN_WEB_OUT} -DFILES=${kept}
      -P ${CMAKE_SOURCE_DIR}/src/hosts/web/make_service_worker.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/web/make_service_worker.cmake ${page_source}/sw.js
      ${VORN_WEB_OUT}/index.html $<TARGET_FILE:vorn> $<TARGET_FILE:vorn-asyncify> ${VORN_WEB_OUT}/vorn.data ${kept_files}
    COMMENT "The page's service worker" VERBATIM)
  add_custom_target(vorn_offline ALL DEPENDS ${VORN_WEB_OUT}/sw.js)
  add_dependencies(vorn_offline vorn vorn-asyncify vorn_page)
endif()

# The headless machine under node, reading and writing the real files.
if(NOT VORN_WEB_DEPS STREQUAL "")
  add_library(vorn_core STATIC ${VORN_FILE_SOURCES})
  target_include_directories(vorn_core PUBLIC ${VORN_WEB_DEPS}/include)
  target_link_libraries(vorn_core PUBLIC vorn_game ${VORN_WEB_DEPS}/lib/libpng16.a ${VORN_WEB_DEPS}/lib/libz.a)
  file(GLOB VORN_HEADLESS_SOURCES CONFIGURE_DEPENDS src/hosts/headless/*.cpp)
  add_library(vorn_headless STATIC ${VORN_HEADLESS_SOURCES})
  target_link_libraries(vorn_headless PUBLIC vorn_core)
  add_executable(vorn-run-node tests/web/vorn_run_node.cpp)
  target_link_libraries(vorn-run-node PRIVATE vorn_headless)
  set_target_properties(vorn-run-node PROPERTIES SUFFIX .js)
  target_link_options(vorn-run-node PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)
endif()
