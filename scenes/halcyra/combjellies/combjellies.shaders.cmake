mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CombJellies.vert STAGE vert ENTRY zqCombJelliesVertex SCALAR)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CombJellies.frag STAGE frag ENTRY zqCombJelliesFragment SCALAR)
# The same without the bead colony, for the frames that have none.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CombJellies.frag STAGE frag ENTRY zqCombJelliesNoColonyFragment SCALAR
                     DEFINES WITHOUT_COLONY)
