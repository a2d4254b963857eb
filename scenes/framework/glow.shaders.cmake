# The glow chain's two fragment functions, both drawn with its own full-screen vertex function.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/glow.vert STAGE vert ENTRY xkGlowVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/glowHalve.frag STAGE frag ENTRY xkGlowHalveFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/glowBlur.frag STAGE frag ENTRY xkGlowBlurFragment)
