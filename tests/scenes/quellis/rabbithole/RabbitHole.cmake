# The rabbit hole on the processor: its motion, camera, objects and block (also worked out apart from
# the scene's code), its hearing, and the loading of its pictures.
if(TARGET zq_scenes)
  mollo_test(rabbithole_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RabbitHoleTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RabbitHoleWorkedTest.cpp
    LIBS zq_scenes
    LABELS cpu)
  # The tiles are held to the ball the shader itself marches in.
  target_compile_definitions(rabbithole_tests PRIVATE
    MOLLO_RABBIT_HOLE_SHADER="${PROJECT_SOURCE_DIR}/scenes/quellis/rabbithole/RabbitHole.frag")
endif()
