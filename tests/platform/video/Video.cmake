# The film reader: its pure rules, and the reader itself on films the ffmpeg command makes at
# build time.
mollo_test(platform_video_rule_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoPictureRulesTest.cpp
  LIBS orv_win
  LABELS cpu)

set(VIDEO_TEST_FILMS ${CMAKE_CURRENT_BINARY_DIR}/video-test-films)
add_custom_command(OUTPUT ${VIDEO_TEST_FILMS}/films.stamp
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make-test-films ${VIDEO_TEST_FILMS}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-test-films
  COMMENT "Making the film reader's test films")
add_custom_target(video_test_films DEPENDS ${VIDEO_TEST_FILMS}/films.stamp)

mollo_test(platform_video_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoClipTest.cpp
  LIBS orv_win
  LABELS cpu)
target_compile_definitions(platform_video_tests PRIVATE VIDEO_TEST_FILMS="${VIDEO_TEST_FILMS}")
add_dependencies(platform_video_tests video_test_films)
