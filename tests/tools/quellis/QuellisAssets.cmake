# The generated Quellis files, read back as the scenes read them: models through the reader and
# the figure builder, pictures through the program's decoder; a contact sheet of every model.
if(TARGET quellis_assets)
  mollo_test(quellis_asset_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuellisAssetsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ContactSheet.cpp
    LIBS quellis_assets zq_scenes orv_win
    LABELS cpu)
  add_dependencies(quellis_asset_tests quellis_asset_files)
  target_compile_definitions(quellis_asset_tests PRIVATE
    MOLLO_QUELLIS_FOLDER="${MOLLO_QUELLIS_FOLDER}"
    MOLLO_QUELLIS_SHEET="${CMAKE_BINARY_DIR}/tests/tools/quellis-contact-sheet.png")
endif()
