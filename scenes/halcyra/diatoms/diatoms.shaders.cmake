# The diatoms scene: the glass cards of each diatom (the whole cards, and the slices that show only
# the girdle), the specks of snow, and the finish that lays them over the water (a second build for
# a picture the diatoms were drawn at the size of).
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.vert STAGE vert ENTRY xkDiatomCardVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.frag STAGE frag ENTRY xkDiatomCardFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.vert STAGE vert ENTRY xkDiatomSliceVertex
                      DEFINES XK_DIATOM_SLICES)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.frag STAGE frag ENTRY xkDiatomSliceFragment
                      DEFINES XK_DIATOM_SLICES)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomSnow.vert STAGE vert ENTRY xkDiatomSnowVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomSnow.frag STAGE frag ENTRY xkDiatomSnowFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.vert STAGE vert ENTRY xkDiatomsFinishVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.frag STAGE frag ENTRY xkDiatomsFinishFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.frag STAGE frag ENTRY xkDiatomsFinishAtSizeFragment
                      DEFINES XK_DIATOMS_FINISH_AT_SIZE)
