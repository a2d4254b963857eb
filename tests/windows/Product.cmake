# The product's wording, and the built program run against a private per-user folder.
mollo_test(windows_product_tests
  SOURCES ProductWordingTest.cpp ProgramRunTest.cpp
  LIBS zq_app
  LABELS cpu)
target_compile_definitions(windows_product_tests PRIVATE MOLLO_PROGRAM="$<TARGET_FILE:mollo>")
add_dependencies(windows_product_tests mollo)
