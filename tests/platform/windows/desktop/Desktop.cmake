# The desktop behind the icons: the host search, census, foreground, power and marker file, and
# the live wallpaper on the in-memory display; then against the simulated desktop on Xvfb, with a
# screenshot of a picture behind its icons kept in <build>/tests/platform/windows/artefacts.
mollo_test(platform_windows_desktop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopStateTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)
