# The companions over the picture: on the in-memory display with a measure of the tests' own and
# with pango's, and on Xvfb with screenshots kept in <build>/tests/platform/windows/artefacts.
mollo_test(platform_windows_companions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompanionsOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)
