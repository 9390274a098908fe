# A session through the start-up, the menu and a game, recorded by vorn-run
# and replayed: the final screen, the log and the high scores are the same.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/played ${WORK}/replayed)

set(script "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\nkey Right\nidle\nkey Space\n")
foreach(i RANGE 60)
  string(APPEND script "key Enter\nwait 90\nkey Down\nwait 40\n")
endforeach()
string(APPEND script "key Esc\nidle\nwait 500\n")
file(WRITE ${WORK}/session.script "${script}")

execute_process(COMMAND ${VORN_RUN} --script ${WORK}/session.script --out ${WORK}/played
    --record ${WORK}/session.vrec --clock 17:45:12.34
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the recorded run ended with ${rc}")
endif()
execute_process(COMMAND ${VORN_RUN} --replay ${WORK}/session.vrec --out ${WORK}/replayed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the replay ended with ${rc}")
endif()
foreach(f final.txt final.png log.jsonl)
  file(READ ${WORK}/played/${f} a HEX)
  file(READ ${WORK}/replayed/${f} b HEX)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "the replay's ${f} differs from the session's")
  endif()
endforeach()

# A recording cut in the middle plays up to where it ends.
file(SIZE ${WORK}/session.vrec size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} ${WORK}/session.vrec OUTPUT_FILE ${WORK}/cut.vrec)
execute_process(COMMAND ${VORN_RUN} --replay ${WORK}/cut.vrec --out ${WORK}/cut RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the cut recording ended with ${rc}: ${err}")
endif()
string(FIND "${err}" "cut short" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no word that the recording is cut short: ${err}")
endif()

# A recording of another format version is refused with a clear message.
execute_process(COMMAND printf "VORNREC\\032\\011\\000\\000" OUTPUT_FILE ${WORK}/v9.vrec)
execute_process(COMMAND ${VORN_RUN} --replay ${WORK}/v9.vrec --out ${WORK}/v9 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "a version 9 recording gave ${rc}")
endif()
string(FIND "${err}" "version 9" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the refusal does not name the version: ${err}")
endif()
