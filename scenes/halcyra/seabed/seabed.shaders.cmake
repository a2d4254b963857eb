# The seabed scene: the height bake, the bodies, the traced seabed, the shadows and their blur, the
# lines, the kelp and the rays' outlines, the ink, the finish and the snow (the full-screen ones
# drawn with corners of their own that hand their block on, or with the full-screen vertex
# function).
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedBake.vert STAGE vert ENTRY xkSeabedBakeVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedBake.frag STAGE frag ENTRY xkSeabedBakeFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysCorner.vert STAGE vert ENTRY xkRaysCornerVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysCorner.frag STAGE frag ENTRY xkRaysCornerFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedTrace.frag STAGE frag ENTRY xkSeabedTraceFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysShadow.vert STAGE vert ENTRY xkRaysShadowVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysShadow.frag STAGE frag ENTRY xkRaysShadowFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysShadowBlur.frag STAGE frag ENTRY xkRaysShadowBlurFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysLine.vert STAGE vert ENTRY xkRaysLineVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/KelpLine.vert STAGE vert ENTRY xkKelpLineVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysLine.frag STAGE frag ENTRY xkRaysLineFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysRim.vert STAGE vert ENTRY xkRaysRimVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysRim.frag STAGE frag ENTRY xkRaysRimFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedInk.frag STAGE frag ENTRY xkSeabedInkFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedFinish.frag STAGE frag ENTRY xkSeabedFinishFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedSnow.vert STAGE vert ENTRY xkSeabedSnowVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedSnow.frag STAGE frag ENTRY xkSeabedSnowFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedHighest.frag STAGE frag ENTRY xkSeabedHighestFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedHeightsAside.frag STAGE frag ENTRY xkSeabedHeightsAsideFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedHighestKept.frag STAGE frag ENTRY xkSeabedHighestKeptFragment)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedStart.frag STAGE frag ENTRY xkSeabedStartFragment)
# The full-screen passes' corners, which hand each pass's block on to its pixels.
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedCorners.vert STAGE vert ENTRY xkSeabedCornersVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/RaysShadowBlurCorners.vert STAGE vert ENTRY xkRaysShadowBlurCornersVertex)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/SeabedFinishCorners.vert STAGE vert ENTRY xkSeabedFinishCornersVertex)
