# The presenter's output pass, carried inside the program.
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentVertex.vert STAGE vert
                      ENTRY orvPresentVertex VARIABLE kOrvPresentVertexWords)
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentFragment.frag STAGE frag
                      ENTRY orvPresentFragment VARIABLE kOrvPresentFragmentWords)
add_custom_target(orv_present_builtins DEPENDS ${MOLLO_GENERATED_SHADERS}/orvPresentVertex.h
                                               ${MOLLO_GENERATED_SHADERS}/orvPresentFragment.h)
