# The application's message box call: the texts it passes on, as lines on the standard error.
mollo_test(app_message_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShowMessageTest.cpp
  LIBS zq_app
  LABELS cpu)
