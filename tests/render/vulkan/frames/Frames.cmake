# The pass records and the pass-scope interface: widths, numbers and defaults.
mollo_test(pass_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PassRecordsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

# The barrier rules and the frame's arithmetic, without the graphics.
mollo_test(frame_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BarrierRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameMathsTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
