# The render device on the software graphics, validation on.
mollo_test(render_device_test
  SOURCES ContextMemoryTest.cpp BufferTest.cpp RenderDeviceTest.cpp ForwardingTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
