# Model files: the reader's refusals, cut-short and hostile files, and the writer.
if(TARGET zq_scenes)
  mollo_test(model_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelReaderTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
