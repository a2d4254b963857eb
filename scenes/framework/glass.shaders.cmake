# The glass chain's two fragment functions, shared by the scenes that build their glass from
# layers (the jellyfish, the mantas; the rings build them in a form of their own); both are drawn
# with the full-screen vertex function.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/glassDown.frag STAGE frag ENTRY zqGlassDownFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/glassBlur.frag STAGE frag ENTRY zqGlassBlurFragment)
