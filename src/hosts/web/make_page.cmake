# The page as it is served: index.html with the page's words of every
# language, made from the catalogs, in place of its empty table.
#   cmake -DPAGE=index.html -DWORDS=page_words.js -DOUT=web/index.html -P make_page.cmake
cmake_minimum_required(VERSION 3.18)
file(READ "${PAGE}" page)
file(READ "${WORDS}" words)
set(place "/* the page's words */ {}")
string(FIND "${page}" "${place}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no \"${place}\" for its words")
endif()
string(REPLACE "${place}" "${words}" page "${page}")
file(WRITE "${OUT}.new" "${page}")
file(RENAME "${OUT}.new" "${OUT}")
