mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Ink.frag STAGE frag ENTRY zqInkFragment)
