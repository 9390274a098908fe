# Runs vorn-run as other tools do and checks what it leaves behind.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/game ${WORK}/out ${WORK}/bad)

function(expect_status got want what)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: exit status ${got}, expected ${want}")
  endif()
endfunction()

function(expect_in file text)
  file(READ ${file} body)
  string(FIND "${body}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} lacks \"${text}\":\n${body}")
  endif()
endfunction()

# An unknown directive: status 2, named line, and the game never starts.
file(WRITE ${WORK}/bad.script "# try\nidle\nfly away\n")
execute_process(COMMAND ${VORN_RUN} --dir ${WORK}/game --script ${WORK}/bad.script --out ${WORK}/bad
  RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_status("${rc}" 2 "bad script")
string(FIND "${err}" "line 3" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the error does not name line 3: ${err}")
endif()
if(EXISTS ${WORK}/bad/final.txt OR EXISTS ${WORK}/bad/log.jsonl)
  message(FATAL_ERROR "the game ran despite a bad script")
endif()

# A bad option is a usage error too.
execute_process(COMMAND ${VORN_RUN} --clock 7pm RESULT_VARIABLE rc ERROR_QUIET)
expect_status("${rc}" 2 "bad --clock")

# In a directory without the record files the start-up shows its title and
# then the fatal report; with no key left to press the run ends with 255.
file(WRITE ${WORK}/start.script "idle\ndump title\n")
execute_process(COMMAND ${VORN_RUN} --dir ${WORK}/game --script ${WORK}/start.script --out ${WORK}/out
    --clock 08:30:00.00 --max-time 60
  RESULT_VARIABLE rc ERROR_QUIET)
expect_status("${rc}" 255 "start without record files")
foreach(f title.txt title.png final.txt final.png log.jsonl)
  if(NOT EXISTS ${WORK}/out/${f})
    message(FATAL_ERROR "vorn-run left no ${f}")
  endif()
endforeach()
file(STRINGS ${WORK}/out/final.txt rows)
list(GET rows 0 head)
if(NOT head STREQUAL "mode 0 columns 80")
  message(FATAL_ERROR "final.txt begins with \"${head}\"")
endif()
list(GET rows 2 row2)
string(FIND "${row2}" "                           ***** VORN VERSIONE 1.5 *****" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "no title at row 2, column 28: \"${row2}\"")
endif()
expect_in(${WORK}/out/final.txt "File not found")
expect_in(${WORK}/out/final.txt "Hit any key to return to system")
expect_in(${WORK}/out/log.jsonl "\"event\":\"fatal\",\"message\":\"File not found\"")
expect_in(${WORK}/out/log.jsonl "{\"t\":0,\"event\":\"exit\",\"status\":255}")

# One key answers the report: the game itself ends, with its status.
file(WRITE ${WORK}/key.script "key Enter\n")
execute_process(COMMAND ${VORN_RUN} --dir ${WORK}/game --script ${WORK}/key.script --out ${WORK}/out
  RESULT_VARIABLE rc ERROR_QUIET)
expect_status("${rc}" 255 "fatal report answered")

# Without --dir the game plays in a fresh copy of the delivered data, which
# goes away afterwards; the delivered files stay as they were.
if(EXISTS ${DATA}/proce.tip)
  file(MAKE_DIRECTORY ${WORK}/tmp ${WORK}/copy)
  file(SHA256 ${DATA}/proce.tip before)
  file(WRITE ${WORK}/copy.script "idle\nkey Down\nkey Enter\nidle\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp
      ${VORN_RUN} --script ${WORK}/copy.script --out ${WORK}/copy
    RESULT_VARIABLE rc ERROR_QUIET)
  expect_status("${rc}" 0 "run in a copy of the delivered data")
  file(SHA256 ${DATA}/proce.tip after)
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "the run changed the delivered proce.tip")
  endif()
  file(GLOB left ${WORK}/tmp/*)
  if(left)
    message(FATAL_ERROR "the temporary copy stayed behind: ${left}")
  endif()
endif()
