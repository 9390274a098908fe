# The browser build, when ./dev test has built it: VORN_WEB_BUILD is its
# build tree (emcmake), VORN_WEB_PAGE the page's files, VORN_NODE_MODULES
# holds puppeteer-core. Its tests carry the label web, which ./dev check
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
  # A test of the page: TEST runs node SCRIPT WEB_DIR VORN_RUN DATA_DIR
  # WORK_DIR with tests/web/page_support.js, which starts the browser that
  # VORN_BROWSER in ENVIRONMENT names. Alone, because they measure time and
  # sound in real time.
  function(vorn_page_test_as test script environment)
    add_test(NAME ${test}
      COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/web/${script} ${VORN_WEB_PAGE} $<TARGET_FILE:vorn-run>
        ${CMAKE_BINARY_DIR}/data ${CMAKE_CURRENT_BINARY_DIR}/${test})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "NODE_PATH=${VORN_NODE_MODULES};${environment}" TIMEOUT 180 RUN_SERIAL TRUE LABELS web)
  endfunction()
  # NAME_chromium and NAME_firefox.
  function(vorn_page_test name script)
    foreach(browser chromium firefox)
      vorn_page_test_as(${name}_${browser} ${script} VORN_BROWSER=${browser})
    endforeach()
  endfunction()
  vorn_page_test(web_page page_test.js)
  vorn_page_test(web_phone phone_test.js)
  vorn_page_test(web_offline offline_test.js)
  vorn_page_test(web_frames frames_test.js)
  vorn_page_test(web_theatre theatre_test.js)
  vorn_page_test(web_storage storage_test.js)
  # The page, its key to canvas and its offline play where the browser
  # cannot suspend WebAssembly: Firefox without JSPI, which gets the build
  # that unwinds the game's stack at each wait.
  foreach(name page frames offline)
    vorn_page_test_as(web_${name}_firefox_asyncify ${name}_test.js "VORN_BROWSER=firefox;VORN_NO_JSPI=1")
  endforeach()
endif()

# The page's keys are plain C++, tested natively.
target_sources(vorn_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/hosts/web/web_keys.cpp)
