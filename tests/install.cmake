# Installs vorn into a temporary prefix and starts the installed game:
# headless through the installed harness, and the installed program itself,
# which makes the player's record files and writes nothing where it is installed.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME install
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install-test
            -DAPP_ID=${VORN_APP_ID} -DGAMES=${VORN_GAMES_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(install PROPERTIES TIMEOUT 300)
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/empty ${WORK}/home ${WORK}/out)
set(PREFIX ${WORK}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()

set(pictures dis1 dis2 dis3 dis4 dis5 pavi spaz frec lampa ombrel stel botti luna torre
  graf steros stever stegia steara pres pros luce lucina)
set(expected ${GAMES}/vorn bin/vorn-grh bin/vorn-run share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml
  share/man/man6/vorn.6.gz share/man/man1/vorn-run.1.gz share/man/man1/vorn-grh.1.gz
  share/vorn/score.max share/vorn/proce.tip share/vorn/sound.cop share/vorn/sound.pch share/vorn/sound2.pch)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vorn.png)
endforeach()
foreach(p ${pictures})
  list(APPEND expected share/vorn/${p}.grh)
endforeach()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The desktop entry and the AppStream description pass their validators; the
# manual pages read without a warning.
find_program(DESKTOP_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
find_program(MAN man)
if(DESKTOP_VALIDATE)
  execute_process(COMMAND ${DESKTOP_VALIDATE} ${PREFIX}/share/applications/${APP_ID}.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out OR err)
    message(FATAL_ERROR "the desktop entry is not valid:\n${out}${err}")
  endif()
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --no-color ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the AppStream description is not valid:\n${out}${err}")
  endif()
endif()
if(MAN)
  foreach(page man6/vorn.6 man1/vorn-run.1 man1/vorn-grh.1)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8 ${MAN} --warnings -l ${PREFIX}/share/man/${page}.gz
      RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR err OR NOT text MATCHES "NAME")
      message(FATAL_ERROR "the manual page ${page} does not read cleanly:\n${err}")
    endif()
  endforeach()
endif()

# The installed game on the headless machine: through the two choices and the
# title page to the menu, then "F I N E" and the end.
if(EXISTS ${PREFIX}/bin/vorn-run)
  file(WRITE ${WORK}/script "idle\nkey Enter\nidle\nkey Enter\nidle\nkey Space\nidle\ndump menu\nkey Right\nkey Enter\nkey Enter\nkey Space\nidle\n")
  execute_process(COMMAND ${PREFIX}/bin/vorn-run --script ${WORK}/script --out ${WORK}/out
    WORKING_DIRECTORY ${WORK}/empty RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed game ended with ${rc}: ${err}${out}")
  endif()
  file(READ ${WORK}/out/menu.txt menu)
  if(NOT menu MATCHES "M  E  N  U")
    message(FATAL_ERROR "the installed game did not reach its menu:\n${menu}")
  endif()
  file(READ ${WORK}/out/log.jsonl log)
  if(log MATCHES "fatal")
    message(FATAL_ERROR "the installed game failed:\n${log}")
  endif()
endif()

# The installed program, started where there is no game and then from inside
# the installed data, makes the player's record files from share/vorn before
# it looks for a display (none here); the rest it reads where it is
# installed, which it leaves as it was, the lock file included.
file(GLOB_RECURSE installed_before LIST_DIRECTORIES true ${PREFIX}/*)
foreach(cwd ${WORK}/empty ${PREFIX}/share/vorn)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK}/home XDG_DATA_HOME= SDL_VIDEODRIVER=none
      --unset=DISPLAY --unset=WAYLAND_DISPLAY ${PREFIX}/${GAMES}/vorn
    WORKING_DIRECTORY ${cwd} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET TIMEOUT 60)
endforeach()
set(player ${WORK}/home/.local/share/vorn)
foreach(f score.max proce.tip sound.cop)
  if(NOT EXISTS ${player}/${f})
    message(FATAL_ERROR "the installed game did not make ${player}/${f}; it said: ${err}")
  endif()
endforeach()
if(EXISTS ${player}/pres.grh OR EXISTS ${player}/sound.pch)
  message(FATAL_ERROR "the installed game copied its delivered data into ${player}")
endif()
file(GLOB_RECURSE installed_after LIST_DIRECTORIES true ${PREFIX}/*)
if(NOT installed_before STREQUAL installed_after)
  message(FATAL_ERROR "the installed game wrote into its installation:\n${installed_after}")
endif()
file(SHA256 ${PREFIX}/share/vorn/score.max a)
file(SHA256 ${player}/score.max b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "score.max differs from the delivered one")
endif()
file(REMOVE_RECURSE ${WORK})
