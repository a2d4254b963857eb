# The per-frame door without graphics: the recorded pass and kernel scopes over fakes of the frame,
# the compute device and the traced structures, and the transfers' rules.
mollo_test(door_recording_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoorFakes.cpp ${CMAKE_CURRENT_LIST_DIR}/PassRecordingTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
