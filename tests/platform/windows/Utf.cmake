mollo_test(platform_windows_utf_tests
  SOURCES UtfTest.cpp
  LIBS orv_win
  LABELS cpu)
