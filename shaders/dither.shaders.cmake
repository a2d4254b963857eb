# The place's dither pass: its vertex and fragment functions.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ScreenDither.vert STAGE vert ENTRY zqScreenDitherVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ScreenDither.frag STAGE frag ENTRY zqScreenDitherCopy)
