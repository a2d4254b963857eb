mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CarouselBackdrop.vert STAGE vert ENTRY xkCarouselBackdropVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CarouselBackdrop.frag STAGE frag ENTRY zqCarouselBackdropFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/CarouselFigure.frag STAGE frag ENTRY zqFigureFragment)
