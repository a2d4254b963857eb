mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/JuliaJellies.frag STAGE frag ENTRY zqJuliaJelliesFragment)
