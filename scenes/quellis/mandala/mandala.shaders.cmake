mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SandMandala.frag STAGE frag ENTRY zqSandMandalaFragment)
