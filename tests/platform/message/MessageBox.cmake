# The message box on an X server of the test's own (closed with keys and the button, several in one
# run, screenshots kept in <build>/tests/platform/artefacts) and its line on the standard error.
mollo_test(platform_message_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageBoxTest.cpp
  LIBS orv_win orv_window_test_support
  LABELS x11)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MESSAGE_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(platform_message_tests PRIVATE PkgConfig::MESSAGE_TEST_XCB)
target_compile_definitions(platform_message_tests PRIVATE
  MOLLO_ARTEFACTS="${CMAKE_CURRENT_BINARY_DIR}/artefacts")

# Where a message box goes among the monitors.
mollo_test(platform_message_place_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagePlaceTest.cpp
  LIBS orv_win
  LABELS cpu)
