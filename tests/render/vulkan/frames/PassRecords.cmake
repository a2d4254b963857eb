# The pass records and the pass-scope interface: widths, numbers and defaults.
mollo_test(pass_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PassRecordsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
