# The Debian package: `cpack -G DEB` in a build tree made for it (./dev package
# does it all). The libraries the programs link are found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vorn developers <vorn@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puzzle game of six sliding lanes, from the DOS days")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Six lanes carry one sliding object each: pick a lane with the arrows and
press Enter to step its symbol. Line up all six alike before the time bar
runs out, and complete all ten objects of the list to win.

A faithful port of an Italian DOS game: its 16-colour EGA screens at 4:3
with sharp pixels, the PC speaker's tunes or recorded voices, its
high-score table. Every session is recorded and can be watched again.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORN_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# What Debian wants beside every package: the copyright and the changelog.
set(VORN_PACKAGE_DOC ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${VORN_PACKAGE_DOC})
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${VORN_PACKAGE_DOC}/changelog @ONLY)
add_custom_command(OUTPUT ${VORN_PACKAGE_DOC}/changelog.gz
  COMMAND gzip -9nc ${VORN_PACKAGE_DOC}/changelog > ${VORN_PACKAGE_DOC}/changelog.gz
  DEPENDS ${VORN_PACKAGE_DOC}/changelog VERBATIM)
add_custom_target(vorn_package_doc ALL DEPENDS ${VORN_PACKAGE_DOC}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${VORN_PACKAGE_DOC}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
