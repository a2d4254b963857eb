# The stuck-draw watchdog and the self-restart, with the test's own sleeps and process starts.
mollo_test(app_watchdog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatchdogTest.cpp
  LIBS zq_app
  LABELS cpu)
