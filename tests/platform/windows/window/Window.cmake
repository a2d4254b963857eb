# The window: placement rules and keys, the window on the in-memory display, and the window on an
# X server of the tests' own (Xvfb), with its Vulkan surface on lavapipe.
mollo_test(platform_windows_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowFittingTest.cpp
  LIBS orv_win
  LABELS cpu)

mollo_test(platform_windows_window_fake_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowOnFakeDisplayTest.cpp
  LIBS orv_win
  LABELS cpu)
