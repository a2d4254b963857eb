# Crash reports, watched from outside: a helper that installs the hooks and fails on request.
add_executable(crash_probe CrashProbe.cpp)
target_compile_options(crash_probe PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(crash_probe PRIVATE zq_app orv_vulkan)

mollo_test(app_crash_tests
  SOURCES CrashReportTest.cpp ChildProcess.cpp
  LIBS zq_app
  LABELS cpu)
add_dependencies(app_crash_tests crash_probe)
target_compile_definitions(app_crash_tests PRIVATE CRASH_PROBE="$<TARGET_FILE:crash_probe>")
