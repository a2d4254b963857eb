mollo_test(windows_startup_tests
  SOURCES FilesTest.cpp OptionsTest.cpp SettingsTest.cpp
  LIBS zq_app
  LABELS cpu)
