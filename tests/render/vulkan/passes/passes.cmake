mollo_test(pass_encoder_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EncoderRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PassChecksTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
