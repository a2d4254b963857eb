# The Radiance reader: its forms and refusals, and pictures written by other programs.
mollo_test(radiance_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RadianceReaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RadianceInteropTest.cpp
  LIBS orv_win orv_render
  LABELS cpu)

# The Radiance reader again, compiled into its test with the address and undefined-behaviour
# sanitizers, so that a read past a file's end or an overflow fails the test wherever it runs.
mollo_test(radiance_sanitized_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RadianceReaderTest.cpp
          ${PROJECT_SOURCE_DIR}/platform/pictures/RadianceReader.cpp
          ${PROJECT_SOURCE_DIR}/render/HalfFloat.cpp
  LABELS cpu)
target_compile_options(radiance_sanitized_tests PRIVATE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(radiance_sanitized_tests PRIVATE -fsanitize=address,undefined)
target_compile_definitions(radiance_sanitized_tests PRIVATE RADIANCE_SUITE=RadianceReaderSanitized)

# Radiance files written by other programs, and ImageMagick's own reading of each as floats (PFM),
# made at build time: ImageMagick's writer (run-length rows, and flat rows for a narrow picture)
# and stb_image_write's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_program(MOLLO_CONVERT convert REQUIRED)
add_executable(stb_hdr_writer ${CMAKE_CURRENT_LIST_DIR}/StbHdrWriter.cpp)
target_link_libraries(stb_hdr_writer PRIVATE PkgConfig::STB)

set(PICTURE_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/pictures)
add_custom_command(
  OUTPUT ${PICTURE_FIXTURES}/magick-coded.hdr ${PICTURE_FIXTURES}/magick-coded.pfm
         ${PICTURE_FIXTURES}/magick-flat.hdr ${PICTURE_FIXTURES}/magick-flat.pfm
         ${PICTURE_FIXTURES}/stb-coded.hdr ${PICTURE_FIXTURES}/stb-coded.pfm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTURE_FIXTURES}
  COMMAND ${MOLLO_CONVERT} -seed 7 -size 300x60 plasma: "(" -size 300x30 "xc:#808080" ")" -append
          ${PICTURE_FIXTURES}/magick-coded.hdr
  COMMAND ${MOLLO_CONVERT} ${PICTURE_FIXTURES}/magick-coded.hdr ${PICTURE_FIXTURES}/magick-coded.pfm
  COMMAND ${MOLLO_CONVERT} -seed 3 -size 5x4 plasma: ${PICTURE_FIXTURES}/magick-flat.hdr
  COMMAND ${MOLLO_CONVERT} ${PICTURE_FIXTURES}/magick-flat.hdr ${PICTURE_FIXTURES}/magick-flat.pfm
  COMMAND stb_hdr_writer ${PICTURE_FIXTURES}/stb-coded.hdr
  COMMAND ${MOLLO_CONVERT} ${PICTURE_FIXTURES}/stb-coded.hdr ${PICTURE_FIXTURES}/stb-coded.pfm
  DEPENDS stb_hdr_writer
  COMMENT "Writing Radiance pictures with ImageMagick and stb_image_write"
  VERBATIM)
add_custom_target(picture_fixtures DEPENDS ${PICTURE_FIXTURES}/magick-coded.hdr)
add_dependencies(radiance_tests picture_fixtures)
target_compile_definitions(radiance_tests PRIVATE MOLLO_PICTURE_FIXTURES="${PICTURE_FIXTURES}")

