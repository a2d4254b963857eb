# Pictures on the graphics: the rules that need no graphics, then targets, textures, volumes,
# uploads and the read-in-place render passes on the software graphics with validation.
mollo_test(picture_rules_test
  SOURCES RenderPassPlanTest.cpp PictureRulesTest.cpp
  LIBS orv_vulkan
  LABELS cpu)
mollo_test(pictures_gpu_test
  SOURCES PictureRecordTest.cpp TargetTest.cpp VolumeTest.cpp UploadTest.cpp ReadInPlacePassTest.cpp
  LIBS orv_vulkan_test_support
  LABELS gpu)
