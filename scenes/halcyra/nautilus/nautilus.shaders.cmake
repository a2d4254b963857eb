mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Nautilus.frag STAGE frag ENTRY zqNautilusFragment)
