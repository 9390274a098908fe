# A whole game won in English: the robot plays to the victory question (which
# it knows by its English text), answers it, enters its name and leaves; the
# recording then replays headless to the English goodbye, without a word of
# the Italian one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
file(COPY ${DATA}/ DESTINATION ${WORK}/game)
execute_process(COMMAND ${ROBOT} ${WORK}/game ${WORK}/english.vrec speaker en
  RESULT_VARIABLE rc ERROR_VARIABLE said)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the robot did not win in English:\n${said}")
endif()
execute_process(COMMAND ${VORN_RUN} --replay ${WORK}/english.vrec --out ${WORK}/out
  RESULT_VARIABLE rc ERROR_VARIABLE said)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the English game did not replay (status ${rc}):\n${said}")
endif()
file(READ ${WORK}/out/final.txt final)
if(NOT final MATCHES "Thank you for playing" OR final MATCHES "Grazie")
  message(FATAL_ERROR "the replay did not end with the English goodbye:\n${final}")
endif()
