# The presenter's rules without the graphics: formats, modes, counts, extents, result classes,
# pacing time-outs, the description, and the output pass's placement.
mollo_test(present_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PresentRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)

# The shader functions the presenter tests draw their pictures with.
include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
set(MOLLO_PRESENT_FIXTURES ${CMAKE_BINARY_DIR}/tests/fixtures/present)
set(present_fixtures)
foreach(name pattern steps)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/present/${name}.frag STAGE frag ENTRY pr_${name}
                    OUTPUT_DIR ${MOLLO_PRESENT_FIXTURES} OUT_VAR present_fixtures)
endforeach()
add_custom_target(mollo_present_fixtures ALL DEPENDS ${present_fixtures})

find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# The presenter on a window of an X server of the tests' own (one 1920x1080 screen), on the
# software graphics: the real swap chain, and a table of window-system answers played by a fake.
mollo_test(present_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PresenterWindowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PresenterFakeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/PresentRig.cpp ${CMAKE_CURRENT_LIST_DIR}/support/PresentWindow.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/FakePresentCalls.cpp
          ${PROJECT_SOURCE_DIR}/tests/platform/window/XvfbServer.cpp
          ${PROJECT_SOURCE_DIR}/tests/platform/pictures/PictureFiles.cpp
  LIBS orv_vulkan_test_support PNG::PNG JPEG::JPEG
  LABELS gpu x11)
add_dependencies(present_gpu_test mollo_present_fixtures)
# The pictures the scaling test keeps for looking at.
target_compile_definitions(present_gpu_test PRIVATE MOLLO_PRESENT_FIXTURES="${MOLLO_PRESENT_FIXTURES}"
                           MOLLO_KEPT_PICTURES="${CMAKE_BINARY_DIR}/tests/pictures/present")
