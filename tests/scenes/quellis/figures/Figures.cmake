# Figures: node matrices, pieces and their groups, the figure builder and mesh simplification.
if(TARGET zq_scenes)
  mollo_test(figure_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshPiecesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SimplifyTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FigureBuilderTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
