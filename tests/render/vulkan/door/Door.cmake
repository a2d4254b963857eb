# The per-frame door without graphics: the recorded pass and kernel scopes over fakes of the frame,
# the compute device and the traced structures, and the transfers' rules.
mollo_test(door_recording_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoorFakes.cpp ${CMAKE_CURRENT_LIST_DIR}/PassRecordingTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(door_transfer_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoorFakes.cpp ${CMAKE_CURRENT_LIST_DIR}/TransferRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(door_kernel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoorFakes.cpp ${CMAKE_CURRENT_LIST_DIR}/KernelRecordingTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

# The door on lavapipe, drawing with the pass tests' shader functions.
mollo_test(door_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoorGpuTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
add_dependencies(door_gpu_tests mollo_pass_fixtures)
target_compile_definitions(door_gpu_tests PRIVATE MOLLO_PASS_FIXTURES="${CMAKE_BINARY_DIR}/tests/fixtures/passes")
