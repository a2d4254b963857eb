# A library loaded at run time that starts a thread of its own, as the graphics driver does.
add_library(host_thread_starter MODULE ThreadStarter.cpp)
target_link_libraries(host_thread_starter PRIVATE Threads::Threads)

mollo_test(host_fault_tests
  SOURCES FaultHandlerTest.cpp
  LIBS orv_host
  LABELS cpu)
add_dependencies(host_fault_tests host_thread_starter)
target_compile_definitions(host_fault_tests PRIVATE THREAD_STARTER="$<TARGET_FILE:host_thread_starter>")
