mollo_test(combjellies_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CombJelliesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CombJelliesWorkedValuesTest.cpp
  LIBS zq_scenes
  LABELS cpu)
# The making's test looks for the functions it names in the program's Shaders folder.
add_dependencies(combjellies_tests mollo_shaders)
target_compile_definitions(combjellies_tests PRIVATE MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}")
