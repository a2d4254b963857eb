# The start-up guard: its helpers in-process, a build of it whose processor words come from the
# environment, and checks of the built program and the guard's object code.
add_library(guard_probe_entry OBJECT ${PROJECT_SOURCE_DIR}/app/ProcessorGuardEntry.cpp)
target_compile_options(guard_probe_entry PRIVATE ${MOLLO_BASELINE_FLAGS})
target_compile_definitions(guard_probe_entry PRIVATE MOLLO_GUARD_TEST_WORDS)

add_executable(guard_probe GuardProbe.cpp $<TARGET_OBJECTS:guard_probe_entry> $<TARGET_OBJECTS:zq_guard>
               $<TARGET_OBJECTS:orv_cpu_features>)
target_compile_options(guard_probe PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_options(guard_probe PRIVATE -Wl,-e,checkProcessor)

mollo_test(app_guard_tests
  SOURCES ProcessorGuardTest.cpp ProcessorGuardRunTest.cpp ChildProcess.cpp
  LIBS zq_app
  LABELS cpu)
add_dependencies(app_guard_tests guard_probe mollo)
target_compile_definitions(app_guard_tests PRIVATE
  GUARD_PROBE="$<TARGET_FILE:guard_probe>"
  MOLLO_PROGRAM="$<TARGET_FILE:mollo>"
  # A file that lists the guard's objects, rather than their paths in the test's own object.
  GUARD_OBJECTS="${CMAKE_CURRENT_BINARY_DIR}/guard-objects.txt")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/guard-objects.txt
  CONTENT "$<JOIN:$<TARGET_OBJECTS:zq_guard>;$<TARGET_OBJECTS:zq_guard_entry>;$<TARGET_OBJECTS:orv_cpu_features>,\n>\n")
