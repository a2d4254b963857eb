# The product's wording, and the built program run against a private per-user folder.
mollo_test(app_product_tests
  SOURCES ProductWordingTest.cpp
  LIBS zq_app
  LABELS cpu)

# The memory rounds' judgement, on made-up readings.
mollo_test(app_memory_rounds_tests
  SOURCES MemoryRoundsTest.cpp
  LABELS cpu)

# The program runs on an X server of the tests' own, drawing on lavapipe; its screenshots are kept.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROGRAM_TEST_STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(PROGRAM_TEST_RANDR REQUIRED IMPORTED_TARGET xcb xcb-randr)
mollo_test(app_program_tests
  SOURCES ProgramRunTest.cpp
  LIBS zq_app orv_window_test_support PkgConfig::PROGRAM_TEST_STB PkgConfig::PROGRAM_TEST_RANDR
  LABELS gpu x11 slow)
target_compile_definitions(app_program_tests PRIVATE MOLLO_PROGRAM="$<TARGET_FILE:mollo>"
  MOLLO_PROGRAM_PICTURES="${CMAKE_BINARY_DIR}/tests/app/program-pictures")
add_dependencies(app_program_tests mollo)
# The memory rounds make every scene 68 times over: beside a busy machine's other tests they can
# take longer than the suite's ten minutes a test, and the program ends itself after twenty.
# They are started first, as the long scene sweeps are.
set(program_timeouts ${CMAKE_CURRENT_BINARY_DIR}/app_program_tests_timeouts.cmake)
file(WRITE ${program_timeouts}
  "set_tests_properties(ProgramRun.MakingEverySceneAgainHoldsNoMoreMemoryThanTheRoundBefore\n"
  "  ProgramRun.MakingEverySceneAgainWithoutValidationHoldsNoMoreMemoryThanTheRoundBefore\n"
  "  ProgramRun.MakingEverySceneAgainWithALeakPlantedHoldsMoreMemoryEachRound\n"
  "  PROPERTIES TIMEOUT 1500 COST 1000)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${program_timeouts})
