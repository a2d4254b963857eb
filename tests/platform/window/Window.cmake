# The window: placement rules and keys, the window on the in-memory display, and the window on an
# X server of the tests' own (Xvfb), with its Vulkan surface on lavapipe.
mollo_test(platform_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowFittingTest.cpp
  LIBS orv_win
  LABELS cpu)

mollo_test(platform_window_fake_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowOnFakeDisplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowPlaceTest.cpp
  LIBS orv_win
  LABELS cpu)

find_package(PkgConfig REQUIRED)
pkg_check_modules(WINDOW_TEST_X11 REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_library(orv_window_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XvfbServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XTestInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StallReport.cpp)
target_compile_options(orv_window_test_support PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(orv_window_test_support PUBLIC GTest::gtest PkgConfig::WINDOW_TEST_X11 orv_win mollo_test_support)

mollo_test(platform_window_x11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowOnXvfbTest.cpp
  LIBS orv_win orv_window_test_support
  LABELS x11 slow)

mollo_test(platform_window_surface_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowSurfaceTest.cpp
  LIBS orv_win orv_window_test_support orv_vulkan_test_support
  LABELS gpu x11)

mollo_test(platform_display_server_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DisplayServerTest.cpp
  LIBS orv_win orv_window_test_support
  LABELS x11)

# Whether a display answers, asked of a server of the test's own that is stopped and continued; what
# a test that gave up waiting says of the server and of a process's threads.
mollo_test(platform_display_question_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DisplayQuestionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StallReportTest.cpp
  LIBS orv_win orv_window_test_support
  LABELS x11)

pkg_check_modules(WINDOW_TEST_BUS REQUIRED IMPORTED_TARGET libsystemd)
mollo_test(platform_power_broadcast_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PowerBroadcastsTest.cpp
  LIBS orv_win orv_window_test_support PkgConfig::WINDOW_TEST_BUS
  LABELS x11)

mollo_test(platform_full_screen_fake_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FullScreenOnFakeDisplayTest.cpp
  LIBS orv_win
  LABELS cpu)
