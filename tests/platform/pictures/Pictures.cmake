# Picture decoding and the resource bundle.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

mollo_test(picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureDecodingTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellBundleTest.cpp
  LIBS orv_win orv_render PNG::PNG JPEG::JPEG
  LABELS cpu)

# The largest pictures each reader takes: gigabytes for a moment, so apart and marked slow.
mollo_test(picture_limit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureLimitsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
  LIBS orv_win orv_render PNG::PNG JPEG::JPEG
  LABELS cpu slow)

# The PNG, JPEG and Radiance decoders under libFuzzer (clang, with the address and
# undefined-behaviour sanitizers; libpng and libjpeg themselves are not instrumented), seeded with
# small pictures and the hostile JPEGs found before; a short run in the tests, longer ones by hand:
#   <build>/tests/platform/picture_seeds <build>/tests/platform/picture_corpus
#   <build>/tests/platform/picture_fuzzer -max_total_time=600 -max_len=131072 \
#     -rss_limit_mb=2048 -malloc_limit_mb=2048 <build>/tests/platform/picture_corpus
find_program(MOLLO_CLANGXX clang++ REQUIRED)
add_executable(picture_seeds ${CMAKE_CURRENT_LIST_DIR}/PictureSeeds.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp)
target_include_directories(picture_seeds PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(picture_seeds PRIVATE PNG::PNG JPEG::JPEG)
set(PICTURE_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/picture_fuzzer)
set(PICTURE_FUZZ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PictureFuzz.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/PictureBytes.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/PictureDecoder.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/JpegDecoder.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/PngDecoder.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/Hresult.cpp
  ${PROJECT_SOURCE_DIR}/render/HalfFloat.cpp
  ${PROJECT_SOURCE_DIR}/platform/pictures/RadianceReader.cpp)
add_custom_command(OUTPUT ${PICTURE_FUZZ}
  COMMAND ${MOLLO_CLANGXX} -std=c++20 -O1 -g -march=x86-64-v3 -ffp-contract=off
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I${PROJECT_SOURCE_DIR}
          ${PICTURE_FUZZ_SOURCES} -lpng -ljpeg -lz -o ${PICTURE_FUZZ}
  DEPENDS ${PICTURE_FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/FuzzRequire.h
  COMMENT "Building the picture fuzzer"
  VERBATIM)
add_custom_target(picture_fuzzer_build ALL DEPENDS ${PICTURE_FUZZ})
set(PICTURE_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/picture_corpus)
# A few bytes may stand for the largest picture read (a flat arithmetic-coded JPEG): seconds under the
# sanitizers, many more on a busy machine, so one input is given two minutes before it counts as hung.
add_test(NAME PictureFuzz.AnyBytesGiveAPictureOrNothing
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          bash -c "mkdir -p '${PICTURE_CORPUS}' && '$<TARGET_FILE:picture_seeds>' '${PICTURE_CORPUS}' && exec '${PICTURE_FUZZ}' -max_total_time=25 -max_len=131072 -timeout=120 -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix='${CMAKE_CURRENT_BINARY_DIR}/picture_fuzz_' '${PICTURE_CORPUS}'")
set_tests_properties(PictureFuzz.AnyBytesGiveAPictureOrNothing PROPERTIES LABELS cpu)
