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

# Frames on the software graphics with validation on.
mollo_test(frames_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StuckFrameTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)

# A frame stuck behind a queue that never moves: ten seconds of waiting.
mollo_test(frames_stuck_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StuckQueueTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu slow)
