# The device's rules that need no graphics: the driver-call watch, memory-type choice, depth states.
mollo_test(device_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriverCallWatchTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MemoryKindTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DepthStateTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
