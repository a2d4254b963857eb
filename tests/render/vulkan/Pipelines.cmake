mollo_test(pipeline_request_tests
  SOURCES OnceCacheTest.cpp PipelineRequestsTest.cpp PipelineDescriptionCheckTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(render_binding_rule_tests
  SOURCES RenderBindingRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
