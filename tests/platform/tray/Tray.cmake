# The tray icon on the in-memory display, and on Xvfb with the simulated tray (tools/sim-tray):
# docking, a restarting tray, removal, and the panel and menu its clicks open, with the panel's
# screenshots kept in <build>/tests/platform/artefacts.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRAY_TEST_X11 REQUIRED IMPORTED_TARGET xcb cairo)
mollo_test(platform_tray_x11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrayOnXvfbTest.cpp
  LIBS orv_win orv_window_test_support PkgConfig::TRAY_TEST_X11
  LABELS x11)
add_dependencies(platform_tray_x11_tests sim-tray)
target_compile_definitions(platform_tray_x11_tests PRIVATE
  MOLLO_SIM_TRAY="$<TARGET_FILE:sim-tray>"
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/artefacts")

mollo_test(platform_tray_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrayOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)
