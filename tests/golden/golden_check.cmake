# Replays one golden session on the headless machine and compares what it
# leaves with what the session left when it was recorded: the final screen
# (text and picture), the event log, the speaker's WAV, the three record
# files and the names of the game directory's files, byte for byte; and
# again over the delivered data read in place, the same to the byte.
#
#   cmake -DVORN_RUN=... -DDATA=build/data -DGOLDEN=tests/golden -DNAME=menu_paths
#         -DWORK=scratch [-DUPDATE=ON] -P golden_check.cmake
#
# With UPDATE=ON the replay's results become the expected ones.
set(game_files "*.grh" "*.snd" "*.voc" "*.pch" "*.exe" "*.tip" "*.cop" "*.max")

# The game directory a session starts from: the delivered data, less what
# the session is about to miss.
set(missing_fatal_missing_picture dis1.grh)
set(missing_fatal_missing_menu_picture graf.grh)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/dir ${WORK}/out)
foreach(g ${game_files})
  file(GLOB found ${DATA}/${g})
  if(found)
    file(COPY ${found} DESTINATION ${WORK}/dir)
  endif()
endforeach()
foreach(f ${missing_${NAME}})
  file(REMOVE ${WORK}/dir/${f})
endforeach()

execute_process(COMMAND ${VORN_RUN} --replay ${GOLDEN}/${NAME}.vrec --dir ${WORK}/dir --out ${WORK}/out
    --wav ${WORK}/out/speaker.wav
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 AND NOT rc EQUAL 255)
  message(FATAL_ERROR "${NAME}: the replay ended with ${rc}: ${err}")
endif()

# What the run leaves, gathered in one place.
file(MAKE_DIRECTORY ${WORK}/result)
foreach(f final.txt final.png log.jsonl)
  file(COPY ${WORK}/out/${f} DESTINATION ${WORK}/result)
endforeach()
foreach(f proce.tip sound.cop score.max)
  if(EXISTS ${WORK}/dir/${f})
    file(COPY ${WORK}/dir/${f} DESTINATION ${WORK}/result)
  endif()
endforeach()
set(names "")
foreach(g ${game_files})
  file(GLOB found RELATIVE ${WORK}/dir ${WORK}/dir/${g})
  list(APPEND names ${found})
endforeach()
list(SORT names)
list(JOIN names "\n" names)
file(SHA256 ${WORK}/out/speaker.wav wav_sum)
file(WRITE ${WORK}/result/files.txt "${names}\nexit ${rc}\nspeaker.wav sha256 ${wav_sum}\n")

set(expected ${GOLDEN}/expected/${NAME})
if(UPDATE)
  file(REMOVE_RECURSE ${expected})
  file(COPY ${WORK}/result/ DESTINATION ${expected})
  return()
endif()

file(GLOB want RELATIVE ${expected} ${expected}/*)
file(GLOB got RELATIVE ${WORK}/result ${WORK}/result/*)
list(SORT want)
list(SORT got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "${NAME}: the replay leaves ${got}, the golden session ${want}")
endif()
set(differ "")
foreach(f ${want})
  file(SHA256 ${expected}/${f} a)
  file(SHA256 ${WORK}/result/${f} b)
  if(NOT a STREQUAL b)
    list(APPEND differ ${f})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "${NAME}: the replay's ${differ} differ from the golden session's "
    "(compare ${WORK}/result with ${expected})")
endif()

# The same session played as vorn-run plays without --dir, over the delivered
# data read in place with only the record files of its own: the game must not
# tell the two game directories apart.
if(NOT missing_${NAME})
  file(MAKE_DIRECTORY ${WORK}/layered)
  execute_process(COMMAND ${VORN_RUN} --replay ${GOLDEN}/${NAME}.vrec --out ${WORK}/layered
      --wav ${WORK}/layered/speaker.wav
    RESULT_VARIABLE layered_rc ERROR_VARIABLE err)
  if(NOT layered_rc EQUAL rc)
    message(FATAL_ERROR "${NAME}: over the delivered data the replay ended with ${layered_rc}, not ${rc}: ${err}")
  endif()
  foreach(f final.txt final.png log.jsonl speaker.wav)
    file(SHA256 ${WORK}/out/${f} a)
    file(SHA256 ${WORK}/layered/${f} b)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "${NAME}: over the delivered data the replay's ${f} differs "
        "(compare ${WORK}/layered with ${WORK}/out)")
    endif()
  endforeach()
endif()
