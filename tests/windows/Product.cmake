# The product's wording, and the built program run against a private per-user folder.
mollo_test(windows_product_tests
  SOURCES ProductWordingTest.cpp
  LIBS zq_app
  LABELS cpu)

mollo_test(windows_program_tests
  SOURCES ProgramRunTest.cpp
  LIBS zq_app
  LABELS gpu)
target_compile_definitions(windows_program_tests PRIVATE MOLLO_PROGRAM="$<TARGET_FILE:mollo>")
add_dependencies(windows_program_tests mollo)
