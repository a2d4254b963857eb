# Model files: the reader's refusals, cut-short and hostile files, and the writer.
if(TARGET zq_scenes)
  mollo_test(model_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelReaderTest.cpp
    LIBS zq_scenes
    LABELS cpu)
endif()

# The reader under libFuzzer (clang, with the address and undefined-behaviour sanitizers), seeded
# with models the writer wrote; a short run in the tests, longer ones by hand:
#   <build>/tests/scenes/model_seeds <build>/tests/scenes/model_corpus
#   <build>/tests/scenes/model_fuzzer -max_total_time=600 <build>/tests/scenes/model_corpus
if(TARGET zq_scenes)
  find_program(MOLLO_CLANGXX clang++ REQUIRED)
  add_executable(model_seeds ${CMAKE_CURRENT_LIST_DIR}/ModelSeeds.cpp)
  target_link_libraries(model_seeds PRIVATE zq_scenes)
  set(MODEL_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/model_fuzzer)
  set(MODEL_FUZZ_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModelFuzz.cpp ${PROJECT_SOURCE_DIR}/scenes/quellis/models/ModelReader.cpp
    ${PROJECT_SOURCE_DIR}/scenes/quellis/models/ModelWriter.cpp
    ${PROJECT_SOURCE_DIR}/scenes/quellis/models/ModelPlacement.cpp ${PROJECT_SOURCE_DIR}/scenes/framework/Maths.cpp
    ${PROJECT_SOURCE_DIR}/host/Files.cpp)
  add_custom_command(OUTPUT ${MODEL_FUZZ}
    COMMAND ${MOLLO_CLANGXX} -std=c++20 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=all -I${PROJECT_SOURCE_DIR} ${MODEL_FUZZ_SOURCES} -o ${MODEL_FUZZ}
    DEPENDS ${MODEL_FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/scenes/quellis/models/Model.h
            ${PROJECT_SOURCE_DIR}/scenes/framework/Maths.h ${PROJECT_SOURCE_DIR}/host/Files.h ${PROJECT_SOURCE_DIR}/tests/support/FuzzRequire.h
    COMMENT "Building the model fuzzer"
    VERBATIM)
  add_custom_target(model_fuzzer_build ALL DEPENDS ${MODEL_FUZZ})
  set(MODEL_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/model_corpus)
  add_test(NAME ModelFuzz.AnyBytesGiveAModelOrASentence
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            bash -c "mkdir -p '${MODEL_CORPUS}' && '$<TARGET_FILE:model_seeds>' '${MODEL_CORPUS}' && exec '${MODEL_FUZZ}' -max_total_time=25 -max_len=65536 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/model_fuzz_' '${MODEL_CORPUS}'")
  set_tests_properties(ModelFuzz.AnyBytesGiveAModelOrASentence PROPERTIES LABELS cpu)
endif()
