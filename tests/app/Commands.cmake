# Commands, keys and menus: the tables, and the actions that need no window, without graphics.
mollo_test(app_command_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MenusTest.cpp
          ${PROJECT_SOURCE_DIR}/tests/render/vulkan/door/DoorFakes.cpp
  LIBS zq_app
  LABELS cpu)
