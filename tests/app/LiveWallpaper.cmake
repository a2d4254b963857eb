# The live wallpaper's pacing and covering rules, and the application's switch, pacing evaluation
# and desktop wait over the in-memory desktop with the test's own clock.
mollo_test(app_live_wallpaper_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperTest.cpp
  LIBS zq_app
  LABELS cpu)

# The program as the live wallpaper against the simulated desktop on an X server of the tests' own,
# drawing on lavapipe; its screenshots are kept beside the program runs' pictures.
mollo_test(app_wallpaper_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WallpaperRunTest.cpp
  LIBS zq_app orv_desktop_test_support
  LABELS gpu x11 slow)
target_compile_definitions(app_wallpaper_run_tests PRIVATE MOLLO_PROGRAM="$<TARGET_FILE:mollo>"
  MOLLO_PROGRAM_PICTURES="${CMAKE_BINARY_DIR}/tests/app/program-pictures")
add_dependencies(app_wallpaper_run_tests mollo)

# The program on X desktops as people have them, each on an X server of the test's own: openbox
# alone, no window manager, openbox with pcmanfm's desktop, the window with its menu bar, frame and
# icon under openbox and xfwm4, the wallpaper under i3 and awesome, trayer's tray, clicks on the
# wallpaper reaching the desktop below, the session's end with a menu or the About box open, the
# menus under openbox and xfwm4, quits from the wallpaper over pcmanfm and xfdesktop, the window's
# place kept to the pixel under Window Maker and awesome, Leave Live Wallpaper under metacity, the
# wallpaper and its panel under i3, herbstluftwm, dwm and xmonad, and twm placing nothing by hand;
# its screenshots are kept beside the program runs' pictures.
mollo_test(app_real_desktop_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealDesktopRunTest.cpp
  LIBS zq_app orv_desktop_test_support
  LABELS gpu x11 slow)
target_compile_definitions(app_real_desktop_run_tests PRIVATE MOLLO_PROGRAM="$<TARGET_FILE:mollo>"
  MOLLO_PROGRAM_PICTURES="${CMAKE_BINARY_DIR}/tests/app/program-pictures")
add_dependencies(app_real_desktop_run_tests mollo)
