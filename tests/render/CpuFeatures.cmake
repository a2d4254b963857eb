mollo_test(render_cpu_features_tests
  SOURCES CpuFeaturesTest.cpp
  LIBS orv_render
  LABELS cpu)
