# The desktop behind the icons: the host search, census, foreground, power and marker file, and
# the live wallpaper on the in-memory display; then against the simulated desktop on Xvfb, with a
# screenshot of a picture behind its icons kept in <build>/tests/platform/windows/artefacts.
mollo_test(platform_windows_desktop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopStateTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)

find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKTOP_TEST_X11 REQUIRED IMPORTED_TARGET xcb cairo)
mollo_test(platform_windows_desktop_x11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperOnXvfbTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SimDesktop.cpp
  LIBS orv_win orv_window_test_support PkgConfig::DESKTOP_TEST_X11
  LABELS x11 slow)
target_compile_definitions(platform_windows_desktop_x11_tests PRIVATE SIM_DESKTOP="$<TARGET_FILE:sim-desktop>"
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/windows/artefacts")
add_dependencies(platform_windows_desktop_x11_tests sim-desktop)
