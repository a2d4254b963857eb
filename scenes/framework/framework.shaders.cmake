# The vertex function every full-screen scene draws its one triangle with.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FullscreenVertex.vert STAGE vert ENTRY zqFullscreenVertex)
