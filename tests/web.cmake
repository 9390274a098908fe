# The browser build, when ./dev test has built it: VORN_WEB_BUILD is its
# build tree (emcmake), VORN_WEB_PAGE the page's files, VORN_NODE_MODULES
# holds puppeteer-core. Both tests carry the label web, which ./dev check
# leaves out.
set(VORN_WEB_BUILD "" CACHE PATH "The browser build's tree, for its tests")
set(VORN_WEB_PAGE "" CACHE PATH "The page's files, for its test")
set(VORN_NODE_MODULES "" CACHE PATH "node_modules with puppeteer-core, for the page's test")
if(NOT VORN_WEB_BUILD STREQUAL "")
  add_test(NAME web_parity
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/web/parity_check.sh $<TARGET_FILE:vorn-run>
      ${VORN_WEB_BUILD}/vorn-run-node.js $<TARGET_FILE:vorn_tests> ${CMAKE_BINARY_DIR}/data
      ${CMAKE_CURRENT_BINARY_DIR}/web_parity ${CMAKE_CURRENT_SOURCE_DIR}/web/sessions)
  set_tests_properties(web_parity PROPERTIES TIMEOUT 300 LABELS web)
  # Alone, because it measures time and sound in real time.
  add_test(NAME web_page
    COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js ${VORN_WEB_PAGE} $<TARGET_FILE:vorn-run>
      ${CMAKE_BINARY_DIR}/data ${CMAKE_CURRENT_BINARY_DIR}/web_page)
  set_tests_properties(web_page PROPERTIES ENVIRONMENT "NODE_PATH=${VORN_NODE_MODULES}" TIMEOUT 180 RUN_SERIAL TRUE LABELS web)
endif()

# The page's keys are plain C++, tested natively.
target_sources(vorn_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/hosts/web/web_keys.cpp)
