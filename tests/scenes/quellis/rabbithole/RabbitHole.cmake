# The rabbit hole on the processor: its motion, camera, objects and block, its hearing, and the
# loading of its pictures.
if(TARGET zq_scenes)
  mollo_test(rabbithole_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RabbitHoleTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
