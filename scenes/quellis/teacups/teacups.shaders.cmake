mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/TeacupsSky.frag STAGE frag ENTRY zqTeacupsSkyFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/TeacupsFigure.frag STAGE frag ENTRY zqTeacupsFigureFragment)
