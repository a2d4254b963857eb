# The diatoms scene: the glass cards of each diatom (the whole cards, and the slices that show only
# the girdle), the specks of snow, and the finish that lays them over the water (a second build for
# a picture the diatoms were drawn at the size of).
# Each card shader is built once for each outline class (the round valves, the superformulae and the
# pennate valves), so that a card's shader leaves out the other classes' maths.
foreach(class IN ITEMS Round:0 Formed:1 Pennate:2)
    string(REPLACE ":" ";" pair "${class}")
    list(GET pair 0 name)
    list(GET pair 1 number)
    mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.vert STAGE vert ENTRY xkDiatomCard${name}Vertex
                          DEFINES XK_DIATOM_CLASS=${number})
    mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.frag STAGE frag ENTRY xkDiatomCard${name}Fragment
                          DEFINES XK_DIATOM_CLASS=${number})
    mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.vert STAGE vert ENTRY xkDiatomSlice${name}Vertex
                          DEFINES XK_DIATOM_SLICES XK_DIATOM_CLASS=${number})
    mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomCard.frag STAGE frag ENTRY xkDiatomSlice${name}Fragment
                          DEFINES XK_DIATOM_SLICES XK_DIATOM_CLASS=${number})
endforeach()
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomSnow.vert STAGE vert ENTRY xkDiatomSnowVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomSnow.frag STAGE frag ENTRY xkDiatomSnowFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.vert STAGE vert ENTRY xkDiatomsFinishVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.frag STAGE frag ENTRY xkDiatomsFinishFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/DiatomsFinish.frag STAGE frag ENTRY xkDiatomsFinishAtSizeFragment
                      DEFINES XK_DIATOMS_FINISH_AT_SIZE)
