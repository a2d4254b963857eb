mollo_test(render_texts_tests
  SOURCES TextsTest.cpp
  LIBS orv_render
  LABELS cpu)
