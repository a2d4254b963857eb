# The linked rings' four vertex and ten fragment functions (the glow's reduction and blur are the
# framework's glass passes in the rings' own form); the full-screen passes draw with the
# framework's full-screen vertex function.
set(rings ${CMAKE_CURRENT_LIST_DIR})
mollo_program_shader(SOURCE ${rings}/RingsFibre.vert STAGE vert ENTRY zqRingsFibreVertex)
mollo_program_shader(SOURCE ${rings}/RingsShell.vert STAGE vert ENTRY zqRingsShellVertex)
mollo_program_shader(SOURCE ${rings}/RingsSnow.vert STAGE vert ENTRY zqRingsSnowVertex)
mollo_program_shader(SOURCE ${rings}/RingsFloor.vert STAGE vert ENTRY zqRingsFloorVertex)
mollo_program_shader(SOURCE ${rings}/RingsLine.frag STAGE frag ENTRY zqRingsLineFragment)
mollo_program_shader(SOURCE ${rings}/RingsSkin.frag STAGE frag ENTRY zqRingsSkinFragment)
mollo_program_shader(SOURCE ${rings}/RingsSpeck.frag STAGE frag ENTRY zqRingsSpeckFragment)
mollo_program_shader(SOURCE ${rings}/RingsFloor.frag STAGE frag ENTRY zqRingsFloorFragment)
mollo_program_shader(SOURCE ${rings}/RingsSolid.frag STAGE frag ENTRY zqRingsSolidFragment)
mollo_program_shader(SOURCE ${rings}/RingsSweep.frag STAGE frag ENTRY zqRingsColumnFragment DEFINES RINGS_DOWN)
mollo_program_shader(SOURCE ${rings}/RingsSweep.frag STAGE frag ENTRY zqRingsGapFragment)
mollo_program_shader(SOURCE ${rings}/../../framework/glassDown.frag STAGE frag ENTRY zqRingsDownFragment
                     DEFINES GLASS_DOWN_BY_FOOTPRINT)
mollo_program_shader(SOURCE ${rings}/../../framework/glassBlur.frag STAGE frag ENTRY zqRingsBlurFragment
                     DEFINES GLASS_BLUR_WITHIN)
mollo_program_shader(SOURCE ${rings}/RingsPicture.frag STAGE frag ENTRY zqRingsPictureFragment)
