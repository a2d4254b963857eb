# Pictures on the graphics: the rules that need no graphics, then targets, textures, volumes,
# uploads and the read-in-place render passes on the software graphics with validation.
mollo_test(picture_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderPassPlanTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(pictures_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureRecordTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TargetTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VolumeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UploadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadInPlacePassTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
