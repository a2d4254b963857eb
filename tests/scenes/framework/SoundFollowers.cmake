mollo_test(scenes_sound_follower_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundFollowersTest.cpp
  LIBS zq_scenes
  LABELS cpu)
