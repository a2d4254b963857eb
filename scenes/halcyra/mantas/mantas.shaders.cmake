# The mantas: six vertex functions (the skin, its lines and inner lights, the snow, the bubbles'
# rings and drops), the three fragment functions they share, and the two full-screen passes that
# combine the layers and draw the final picture.
foreach(entry MantaSkin MantaLine MantaSoft MantasSnow MantasRing MantasDrop)
  mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/${entry}.vert STAGE vert ENTRY zq${entry}Vertex)
endforeach()
foreach(entry Sheet Line Combine Picture)
  mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Mantas${entry}.frag STAGE frag
                       ENTRY zqMantas${entry}Fragment)
endforeach()
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../shared/GlassPoint.frag STAGE frag
                     ENTRY zqMantasPointFragment)
