# The desktop behind the icons: the host search, census, foreground, power and marker file, and
# the live wallpaper on the in-memory display; then against the simulated desktop on Xvfb, with a
# screenshot of a picture behind its icons kept in <build>/tests/platform/artefacts.
mollo_test(platform_desktop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopStateTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)

find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKTOP_TEST_X11 REQUIRED IMPORTED_TARGET xcb cairo)
# The simulated desktop as tests drive it, and the screen as they read it.
add_library(orv_desktop_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/SimDesktop.cpp)
target_compile_options(orv_desktop_test_support PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(orv_desktop_test_support PUBLIC orv_window_test_support PkgConfig::DESKTOP_TEST_X11)
target_compile_definitions(orv_desktop_test_support PRIVATE SIM_DESKTOP="$<TARGET_FILE:sim-desktop>")
add_dependencies(orv_desktop_test_support sim-desktop)

mollo_test(platform_desktop_x11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveWallpaperOnXvfbTest.cpp
  LIBS orv_win orv_desktop_test_support
  LABELS x11 slow)
target_compile_definitions(platform_desktop_x11_tests PRIVATE
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/artefacts")

# A scene of the program's, drawn on lavapipe, behind the simulated desktop's icons.
mollo_test(platform_desktop_scene_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneBehindIconsTest.cpp
  LIBS zq_app zq_scene_test_support orv_desktop_test_support
  LABELS gpu x11)
add_dependencies(platform_desktop_scene_tests mollo_shaders)
target_compile_definitions(platform_desktop_scene_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/artefacts")
