# The presenter's output pass, carried inside the program.
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentVertex.vert STAGE vert
                      ENTRY orvPresentVertex VARIABLE kOrvPresentVertexWords)
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentOutputVertex.vert STAGE vert
                      ENTRY orvPresentOutputVertex VARIABLE kOrvPresentOutputVertexWords)
# The fragment function once for each placement of the picture.
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentFragment.frag STAGE frag
                      ENTRY orvPresentPixels VARIABLE kOrvPresentPixelsWords DEFINES PRESENT_PLACEMENT=0)
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentFragment.frag STAGE frag
                      ENTRY orvPresentFitted VARIABLE kOrvPresentFittedWords DEFINES PRESENT_PLACEMENT=1)
mollo_program_builtin(SOURCE ${CMAKE_CURRENT_LIST_DIR}/present/orvPresentFragment.frag STAGE frag
                      ENTRY orvPresentCubic VARIABLE kOrvPresentCubicWords DEFINES PRESENT_PLACEMENT=2)
add_custom_target(orv_present_builtins DEPENDS ${MOLLO_GENERATED_SHADERS}/orvPresentVertex.h
                                               ${MOLLO_GENERATED_SHADERS}/orvPresentOutputVertex.h
                                               ${MOLLO_GENERATED_SHADERS}/orvPresentPixels.h
                                               ${MOLLO_GENERATED_SHADERS}/orvPresentFitted.h
                                               ${MOLLO_GENERATED_SHADERS}/orvPresentCubic.h)
