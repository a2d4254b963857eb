# Picture decoding, the Radiance reader and the resource bundle.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

mollo_test(picture_tests
  SOURCES RadianceReaderTest.cpp PictureDecodingTest.cpp PictureFiles.cpp
          ShellBundleTest.cpp
  LIBS orv_win orv_render PNG::PNG JPEG::JPEG
  LABELS cpu)

# The Radiance reader again, compiled into its test with the address and undefined-behaviour
# sanitizers, so that a read past a file's end or an overflow fails the test wherever it runs.
mollo_test(radiance_sanitized_tests
  SOURCES RadianceReaderTest.cpp
          ${PROJECT_SOURCE_DIR}/render/RadianceReader.cpp
          ${PROJECT_SOURCE_DIR}/render/HalfFloat.cpp
  LABELS cpu)
target_compile_options(radiance_sanitized_tests PRIVATE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(radiance_sanitized_tests PRIVATE -fsanitize=address,undefined)
target_compile_definitions(radiance_sanitized_tests PRIVATE RADIANCE_SUITE=RadianceReaderSanitized)
