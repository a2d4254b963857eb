# The film path at 1080p on lavapipe beside the film reader alone, on the film reader benchmark's
# film (bench/Video.cmake makes it).
if(TARGET zq_app)
  add_executable(film_bench ${CMAKE_CURRENT_LIST_DIR}/FilmBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(film_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_compile_definitions(film_bench PRIVATE FILM_BENCH_FILM="${CMAKE_CURRENT_BINARY_DIR}/video-bench-1080p.mp4"
                             FILM_BENCH_SHADERS="${MOLLO_SHADER_FOLDER}")
  target_link_libraries(film_bench PRIVATE zq_app benchmark::benchmark)
  add_dependencies(film_bench video_bench_film mollo_shaders)
endif()
