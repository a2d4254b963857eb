# The worms scene: the glass tube of each worm, the sprites of its lights and of the motes, and the
# finish that lays them over the water (drawn with the full-screen vertex function).
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WormTube.vert STAGE vert ENTRY xkWormVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WormTube.frag STAGE frag ENTRY xkWormFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WormSprite.vert STAGE vert ENTRY xkWormSpriteVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WormSprite.frag STAGE frag ENTRY xkWormSpriteFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WormsFinish.frag STAGE frag ENTRY xkWormsFinishFragment)
