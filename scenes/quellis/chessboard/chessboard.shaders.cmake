mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Chessboard.frag STAGE frag ENTRY zqChessboardFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ChessFigure.frag STAGE frag ENTRY zqChessFigureFragment)
