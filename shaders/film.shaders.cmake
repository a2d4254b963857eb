# The film pass's fragment function (its vertex function is the dither pass's).
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Film.frag STAGE frag ENTRY zqFilmFragment)
