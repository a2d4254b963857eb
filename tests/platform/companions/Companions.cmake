# The companions over the picture: on the in-memory display with a measure of the tests' own and
# with pango's, and on Xvfb with screenshots kept in <build>/tests/platform/artefacts.
mollo_test(platform_companions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompanionsOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)

find_package(PkgConfig REQUIRED)
pkg_check_modules(COMPANION_TEST_X11 REQUIRED IMPORTED_TARGET xcb cairo)
mollo_test(platform_companions_x11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompanionsOnXvfbTest.cpp
  LIBS orv_win orv_window_test_support PkgConfig::COMPANION_TEST_X11
  LABELS x11)
target_compile_definitions(platform_companions_x11_tests PRIVATE
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/artefacts")
