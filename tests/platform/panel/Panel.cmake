# The controls panel: its model and layout as tables, the panel on the in-memory display (placement,
# refresh, input), and its painting in the three themes with pictures kept in
# <build>/tests/platform/artefacts.
mollo_test(platform_panel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelModelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PanelLayoutTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BackdropControllerOnFakeTest.cpp
  LIBS orv_win
  LABELS cpu)

find_package(PkgConfig REQUIRED)
pkg_check_modules(PANEL_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
mollo_test(platform_panel_painting_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelPaintingTest.cpp
  LIBS orv_win PkgConfig::PANEL_TEST_CAIRO
  LABELS cpu)
target_compile_definitions(platform_panel_painting_tests PRIVATE
  MOLLO_ARTEFACTS="${CMAKE_BINARY_DIR}/tests/platform/artefacts")

pkg_check_modules(PANEL_TEST_BUS REQUIRED IMPORTED_TARGET libsystemd)
mollo_test(platform_panel_theme_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortalThemeTest.cpp
  LIBS orv_win PkgConfig::PANEL_TEST_BUS
  LABELS cpu)
