# Processes, the environment and the log: the program's own copies of itself are the children.
mollo_test(host_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/EnvironmentTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp
  LIBS orv_host
  LABELS cpu)

# The environment under threads, built with ThreadSanitizer: a data race ends the run with code 66.
mollo_test(host_environment_race_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnvironmentTest.cpp ${CMAKE_SOURCE_DIR}/host/Environment.cpp
  LABELS cpu)
target_include_directories(host_environment_race_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(host_environment_race_tests PRIVATE -fsanitize=thread -g)
target_link_options(host_environment_race_tests PRIVATE -fsanitize=thread)
