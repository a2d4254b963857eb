# Menus: labels and access keys, building menus from the application's list, and the window's
# menus on the in-memory display with a scripted tracker and with the popup tracker's keys.
mollo_test(platform_menus_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MenusTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowMenusTest.cpp
  LIBS orv_win
  LABELS cpu)
