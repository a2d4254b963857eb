mollo_test(platform_utf_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtfTest.cpp
  LIBS orv_win
  LABELS cpu)
