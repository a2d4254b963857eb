mollo_test(app_startup_tests
  SOURCES FilesTest.cpp LeftScratchFilesTest.cpp OptionsTest.cpp PipelinesFileTest.cpp SettingsTest.cpp
  LIBS zq_app
  LABELS cpu)

# The settings reader and writer under libFuzzer (clang, with the address and undefined-behaviour
# sanitizers), seeded with written settings; a short run in the tests, longer ones by hand:
#   <build>/tests/app/settings_fuzzer -max_total_time=600 <build>/tests/app/settings_corpus
find_program(MOLLO_CLANGXX clang++ REQUIRED)
set(SETTINGS_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/settings_fuzzer)
set(SETTINGS_FUZZ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SettingsFuzz.cpp ${PROJECT_SOURCE_DIR}/app/Settings.cpp
  ${PROJECT_SOURCE_DIR}/app/RestartFlag.cpp ${PROJECT_SOURCE_DIR}/app/Files.cpp
  ${PROJECT_SOURCE_DIR}/host/Files.cpp ${PROJECT_SOURCE_DIR}/host/Folders.cpp
  ${PROJECT_SOURCE_DIR}/host/OutsideText.cpp)
add_custom_command(OUTPUT ${SETTINGS_FUZZ}
  COMMAND ${MOLLO_CLANGXX} -std=c++20 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=all -I${PROJECT_SOURCE_DIR} ${SETTINGS_FUZZ_SOURCES} -o ${SETTINGS_FUZZ}
  DEPENDS ${SETTINGS_FUZZ_SOURCES}
  COMMENT "Building the settings fuzzer"
  VERBATIM)
add_custom_target(settings_fuzzer_build ALL DEPENDS ${SETTINGS_FUZZ})
set(SETTINGS_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/settings_corpus)
add_test(NAME SettingsFuzz.ReadWriteReadGivesTheSameRecord
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          bash -c "mkdir -p '${SETTINGS_CORPUS}' && cp -n '${CMAKE_CURRENT_LIST_DIR}'/settings-seeds/* '${SETTINGS_CORPUS}'/ && exec '${SETTINGS_FUZZ}' -max_total_time=20 -max_len=70000 -timeout=10 -artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/settings_fuzz_' '${SETTINGS_CORPUS}'")
set_tests_properties(SettingsFuzz.ReadWriteReadGivesTheSameRecord PROPERTIES LABELS cpu)
