# The endless chessboard on the processor: its palettes, where its pieces stand and how each kind
# moves, its two blocks, its making from the twelve models and its frames through the recording
# door; and its motion, pieces and wave worked out apart from the scene's code.
if(TARGET zq_scenes)
  mollo_test(chessboard_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChessPiecesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ChessboardTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ChessboardWorkedTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ChessPiecesWorkedTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()
