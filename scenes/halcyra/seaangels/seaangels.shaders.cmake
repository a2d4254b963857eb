mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeaAngels.frag STAGE frag ENTRY zqSeaAngelsFragment SCALAR)
