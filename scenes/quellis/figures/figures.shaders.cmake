mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FigureFactors.comp STAGE comp ENTRY zqFigureFactors SPIRV 1.5)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FigureDrawList.comp STAGE comp ENTRY zqFigureDrawList
                     SPIRV 1.5)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FigurePatchVertex.tese STAGE tese ENTRY zqFigurePatchVertex
                     SPIRV 1.5)
mollo_program_shader(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FigureLayer.frag STAGE frag ENTRY zqFigureLayerFragment)
