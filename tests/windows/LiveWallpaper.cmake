# The live wallpaper's pacing and covering rules, and the application's switch, pacing evaluation
# and desktop wait over the in-memory desktop with the test's own clock.
mollo_test(windows_live_wallpaper_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperTest.cpp
  LIBS zq_app
  LABELS cpu)
