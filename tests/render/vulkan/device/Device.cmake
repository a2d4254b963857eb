# The render device on the software graphics, validation on.
mollo_test(render_device_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContextMemoryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BufferTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderDeviceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ForwardingTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
# The teardown test puts a pipeline of the pipeline fixtures into the device's cache.
add_dependencies(render_device_test mollo_pipeline_fixtures)
target_compile_definitions(render_device_test PRIVATE
  MOLLO_PIPELINE_FIXTURES="${CMAKE_BINARY_DIR}/tests/fixtures/pipelines")
