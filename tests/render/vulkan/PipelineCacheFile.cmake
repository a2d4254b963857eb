# The pipeline-cache file: its format and writer without graphics, and its checks on lavapipe's
# own cache data.
mollo_test(pipeline_cache_file_tests
  SOURCES PipelineCacheFileTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
