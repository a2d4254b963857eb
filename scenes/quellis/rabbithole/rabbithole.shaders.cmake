mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RabbitHole.frag STAGE frag ENTRY zqRabbitHoleFragment SCALAR)
