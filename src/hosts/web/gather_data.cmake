# Gathers the page's delivered files from FROM into TO: the pictures, voices
# and record files, and PLAYER under the voice players' names.
file(MAKE_DIRECTORY ${TO})
file(GLOB files ${FROM}/*.grh ${FROM}/*.snd)
foreach(f ${files} ${FROM}/score.max ${FROM}/proce.tip ${FROM}/sound.cop)
  file(COPY ${f} DESTINATION ${TO})
endforeach()
foreach(name sound.pch sound2.pch)
  configure_file(${PLAYER} ${TO}/${name} COPYONLY)
endforeach()
