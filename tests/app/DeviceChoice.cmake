# The graphics choice over described computers, and its texts.
mollo_test(app_device_choice_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceChoiceTest.cpp
  LIBS zq_app
  LABELS cpu)
