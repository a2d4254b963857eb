# The film: its queue, loop and pass over scripted clips without graphics; on lavapipe, a real clip
# made by the ffmpeg command, looping, and drawn into a picture of another shape.
mollo_test(app_film_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilmTest.cpp
  LIBS zq_app
  LABELS cpu)

set(FILM_TEST_FILMS ${CMAKE_CURRENT_BINARY_DIR}/film-test-films)
add_custom_command(OUTPUT ${FILM_TEST_FILMS}/films.stamp
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make-film-test-films ${FILM_TEST_FILMS}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-film-test-films
  COMMENT "Making the film's test films")
add_custom_target(film_test_films DEPENDS ${FILM_TEST_FILMS}/films.stamp)

mollo_test(app_film_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilmGpuTest.cpp
  LIBS zq_app zq_scene_test_support
  LABELS gpu)
add_dependencies(app_film_gpu_tests film_test_films mollo_shaders)
target_compile_definitions(app_film_gpu_tests PRIVATE
  MOLLO_SHADER_FOLDER="${MOLLO_SHADER_FOLDER}"
  FILM_TEST_FILMS="${FILM_TEST_FILMS}"
  FILM_PICTURES="${CMAKE_BINARY_DIR}/tests/app/film-pictures")
