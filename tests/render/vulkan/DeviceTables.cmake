# The device's rules that need no graphics: the driver-call watch, memory-type choice, depth states.
mollo_test(device_tables_test
  SOURCES DriverCallWatchTest.cpp MemoryKindTest.cpp DepthStateTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
