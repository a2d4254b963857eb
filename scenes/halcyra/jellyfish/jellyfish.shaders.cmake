# The jellyfish: fifteen vertex functions (the bells, their lines, arms and lights, the kelp and
# the snow), the three fragment functions they share, and the two full-screen passes that combine
# the layers and draw the final picture.
foreach(entry JellyBell JellyInner JellyBellLine JellyFringe JellyDot JellyLeaf JellyArm JellyArmEdge
              JellyTentacle JellySoft KelpStalk KelpBlade KelpEdge KelpFloat JelliesSnow)
  mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/${entry}.vert STAGE vert ENTRY zq${entry}Vertex)
endforeach()
foreach(entry Sheet Line Combine Picture)
  mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Jellies${entry}.frag STAGE frag
                       ENTRY zqJellies${entry}Fragment)
endforeach()
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/../shared/GlassPoint.frag STAGE frag
                     ENTRY zqJelliesPointFragment)
