# The film path at 1080p on lavapipe beside the film reader alone plus a flat full-screen pass a
# frame, on the film reader benchmark's film (bench/Video.cmake makes it), with the path's pieces
# (uploads, the film pass) beside the flat pass alone.
if(TARGET zq_app)
  include(${PROJECT_SOURCE_DIR}/shaders/ShaderBuild.cmake)
  set(FILM_BENCH_SHADERS ${CMAKE_CURRENT_BINARY_DIR}/film_shaders)
  set(film_bench_shaders)
  # The film pass's functions, and one colour a pixel for the flat pass.
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/shaders/ScreenDither.vert STAGE vert ENTRY zqScreenDitherVertex
                    OUTPUT_DIR ${FILM_BENCH_SHADERS} OUT_VAR film_bench_shaders)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/shaders/Film.frag STAGE frag ENTRY zqFilmFragment
                    OUTPUT_DIR ${FILM_BENCH_SHADERS} OUT_VAR film_bench_shaders)
  mollo_glsl_shader(SOURCE ${PROJECT_SOURCE_DIR}/tests/fixtures/present/flat.frag STAGE frag ENTRY pr_flat
                    OUTPUT_DIR ${FILM_BENCH_SHADERS} OUT_VAR film_bench_shaders)
  add_custom_target(film_bench_shaders ALL DEPENDS ${film_bench_shaders})

  add_executable(film_bench ${CMAKE_CURRENT_LIST_DIR}/FilmBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(film_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_compile_definitions(film_bench PRIVATE FILM_BENCH_FILM="${CMAKE_CURRENT_BINARY_DIR}/video-bench-1080p.mp4"
                             FILM_BENCH_SHADERS="${FILM_BENCH_SHADERS}")
  target_link_libraries(film_bench PRIVATE zq_app benchmark::benchmark)
  add_dependencies(film_bench video_bench_film film_bench_shaders)
endif()
