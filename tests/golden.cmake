# The golden sessions: recordings of whole sessions made once, with the
# results their replays gave then; every replay must leave the same bytes.
# tests/golden/make-goldens.sh records them again (with vorn-golden-robot
# for the won games).
add_executable(vorn-golden-robot ${CMAKE_CURRENT_SOURCE_DIR}/golden/golden_robot.cpp)
target_link_libraries(vorn-golden-robot PRIVATE vorn_headless)
target_include_directories(vorn-golden-robot PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB VORN_GOLDEN_SESSIONS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/golden/*.vrec)
foreach(session ${VORN_GOLDEN_SESSIONS})
  get_filename_component(name ${session} NAME_WE)
  add_test(NAME golden_${name}
    COMMAND ${CMAKE_COMMAND}
      -DVORN_RUN=$<TARGET_FILE:vorn-run>
      -DDATA=${CMAKE_BINARY_DIR}/data
      -DGOLDEN=${CMAKE_CURRENT_SOURCE_DIR}/golden
      -DNAME=${name}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/golden/${name}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/golden/golden_check.cmake)
endforeach()

add_test(NAME english_won_game
  COMMAND ${CMAKE_COMMAND}
    -DROBOT=$<TARGET_FILE:vorn-golden-robot>
    -DVORN_RUN=$<TARGET_FILE:vorn-run>
    -DDATA=${CMAKE_BINARY_DIR}/data
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/english_won_game
    -P ${CMAKE_CURRENT_SOURCE_DIR}/support/english_game_check.cmake)
