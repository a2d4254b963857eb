# Ray-traced scenes and the structure maker: the refusals on the software graphics as they are,
# and everything else on a device that plays one with ray queries (fake structure commands).
add_library(orv_ray_rig STATIC ${CMAKE_CURRENT_LIST_DIR}/RayRig.cpp)
target_compile_options(orv_ray_rig PRIVATE ${MOLLO_ARCH_FLAGS})
target_link_libraries(orv_ray_rig PUBLIC orv_vulkan_test_support mollo_test_support)

mollo_test(ray_scene_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RefusalTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SceneMakingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MeshTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/StructureMakerTest.cpp
  LIBS orv_ray_rig Threads::Threads
  LABELS gpu)
