mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Flower.frag STAGE frag ENTRY zqFlowerFragment)
